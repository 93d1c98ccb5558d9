#pragma once

#include "client/document/BrowserDrawerView.h"
#include "client/document/MessageBrowserView.h"
#include "client/document/MessagePageView.h"
#include "client/document/TopAreaView.h"
#include "client/document/WindowFrameView.h"
#include "client/document/WindowPanelsView.h"
#include "client/document/WindowSoundsView.h"
#include "client/document/WindowValuesView.h"

namespace client {

// The message window as MyDocument drives it. A Qt window in the apps layer implements it;
// tests use a fake. The window's controls and menus call MyDocument's public actions
// (nextMessage, deleteMessage, ...) and report the web view's progress to its load
// operations; this interface is the other direction, from the document to the window.
// Members are only ever added to these interfaces, never changed.
//
// It is the sum of one interface per part of the window, so that a part of the document that
// drives one part asks for that one only:
//   WindowFrameView    - showing, hiding, closing the window, its title and edited mark, ending
//                        the program
//   WindowValuesView   - the values the controls show (WindowValue: titles, enabled buttons, ...)
//   MessagePageView    - the message page: load, history, print
//   TopAreaView        - the URL line, the two status texts, the check-for-messages indicator,
//                        the web history buttons
//   MessageBrowserView - the three columns: 0 channels, 1 topics, 2 messages
//   BrowserDrawerView  - the pane that holds the browser
//   WindowPanelsView   - the welcome (terms of use) panel, alerts, the record adder sheet
//   WindowSoundsView   - a named sound and the alert beep
class MessageWindowView : public WindowFrameView,
                          public WindowValuesView,
                          public MessagePageView,
                          public TopAreaView,
                          public MessageBrowserView,
                          public BrowserDrawerView,
                          public WindowPanelsView,
                          public WindowSoundsView {};

} // namespace client
