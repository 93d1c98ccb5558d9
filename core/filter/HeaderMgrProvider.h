#pragma once

namespace filter {

class HeaderMgr;

// What the application delegate of each client program offers the filter language: its
// header supplier.
class HeaderMgrProvider {
public:
    virtual ~HeaderMgrProvider();
    virtual HeaderMgr* getHeaderMgr() = 0;
};

// The process's application delegate as the header function sees it (not owned); null
// until the program sets it.
void setApplicationDelegate(HeaderMgrProvider* delegate);
HeaderMgrProvider* applicationDelegate();

} // namespace filter
