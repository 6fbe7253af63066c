// SharedTaskPool.hpp - the process-wide task pool, declared on its own.
#pragma once

#include <asio/thread_pool.hpp>

namespace postlark {

/// The process-wide pool on which route handlers, agent tools and store calls run. Declared apart
/// from `offload`, whose cancellation code calls a member named `emit` and so cannot be included
/// after Qt's headers define that keyword.
asio::thread_pool& sharedTaskPool();

} // namespace postlark
