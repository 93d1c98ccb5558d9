/*
 * Gives the window view its defaulted constructor and destructor out of line.
 */
#include "navigator/workflow/FwlHeadlessMainWindowView.h"

namespace navigator {

FwlHeadlessMainWindowView::FwlHeadlessMainWindowView() = default;
FwlHeadlessMainWindowView::~FwlHeadlessMainWindowView() = default;

} // namespace navigator
