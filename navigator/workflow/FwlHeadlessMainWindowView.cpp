#include "navigator/workflow/FwlHeadlessMainWindowView.h"

FwlHeadlessMainWindowView::FwlHeadlessMainWindowView() = default;
FwlHeadlessMainWindowView::~FwlHeadlessMainWindowView() = default;
