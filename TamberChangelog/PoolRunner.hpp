// PoolRunner.hpp - how the libraries hand blocking work to the host's task pool.
#pragma once

#include <functional>

namespace tamber {

/// Runs a job on the host's shared task pool (any thread but the main one). The host passes its
/// pool's post function; tests pass one that runs the job inline or on a thread of their own. The
/// job must not touch widgets; results come back with `postToMainThread`.
using PoolRunner = std::function<void(std::function<void()>)>;

/// Runs `job` on the main thread's event loop later (queued, never inline). Safe from any thread
/// while the application object exists.
void postToMainThread(std::function<void()> job);

} // namespace tamber
