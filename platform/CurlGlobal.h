#pragma once

namespace platform {

// libcurl's global set-up, done once per process before the first easy handle is made (from
// any thread); every user of libcurl calls it first.
void initialiseCurlOnce();

} // namespace platform
