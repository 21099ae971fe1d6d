// The recording backend: stores what it is given and injects nothing.
#include "platform/recorder/recorder.h"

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
    log.push_back({count, record_size, std::vector<INPUT>(records, records + count)});
    return count;
}
