// The views' geometry library; its functions arrive with the views.
namespace pava {}
