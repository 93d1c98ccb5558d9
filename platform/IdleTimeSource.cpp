/*
 * Asks the idle-time sources in turn and stops at the first success; a Failed reading, once kept,
 * isn't overwritten by a later NoSource.
 */
#include "platform/IdleTimeSource.h"

namespace platform {

IdleReading IdleTimeChain::idleTime() {
    IdleReading answer = IdleReading::noSource();
    for (const auto& source : sources_) {
        const IdleReading reading = source->idleTime();
        if (reading.kind == IdleReading::Kind::Idle) {
            return reading;
        }
        if (reading.kind == IdleReading::Kind::Failed) {
            answer = reading;
        }
    }
    return answer;
}

} // namespace platform
