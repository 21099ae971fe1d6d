// The recording backend: stores what it is given and injects nothing.
#include "platform/recorder/recorder.h"

#include <cstring>
#include <mutex>

namespace glimwerk::recorder {
namespace {

std::mutex lock;
std::vector<Call> log;

}  // namespace

std::vector<Call> calls()
{
    std::lock_guard<std::mutex> hold(lock);
    return log;
}

void clear()
{
    std::lock_guard<std::mutex> hold(lock);
    log.clear();
}

}  // namespace glimwerk::recorder

UINT SendInput(UINT count, LPINPUT records, int record_size)
{
    using namespace glimwerk::recorder;
    std::lock_guard<std::mutex> hold(lock);
    Call call{count, record_size, std::vector<INPUT>(count)};
    // Byte for byte, so tests can see that untouched fields stayed zero.
    if (count > 0)
        std::memcpy(call.records.data(), records, count * sizeof(INPUT));
    log.push_back(std::move(call));
    return count;
}
