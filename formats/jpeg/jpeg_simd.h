// Whether the decoder's AVX2 kernels run: when the processor has them and
// they have not been turned off, which the tests do to run the plain and
// SSE2 paths a processor without AVX2 takes.
#pragma once

namespace pava::jpeg {

bool ProcessorHasAvx2();
bool UseAvx2();
void AllowAvx2(bool allowed);

}  // namespace pava::jpeg
