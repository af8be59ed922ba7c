// GIF LZW coders shared by pava and splitan (filled in by the GIF work).
#pragma once
