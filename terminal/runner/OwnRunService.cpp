// This program's own engine for the runners: linked (as an object library,
// so that its registration is never dropped) into the programs that run
// back-tests without the module, the Python package, the tests and the
// benchmarks. The terminal itself leaves it out and runs on the module's.
#include "engine/RunService.h"
#include "terminal/host/EngineServices.h"
#include "terminal/runner/InProcessRunner.h"

namespace terminal::runner {

namespace {

std::unique_ptr<engine::IRunService> MakeOwnRunService(CTerminalHost& host)
{
    return std::make_unique<engine::CRunService>(EngineServicesOf(host));
}

const bool kRegistered = [] {
    SetOwnRunService(&MakeOwnRunService);
    return true;
}();

} // namespace

} // namespace terminal::runner
