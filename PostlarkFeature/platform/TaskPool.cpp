// TaskPool.cpp - the shared task pool.
#include "platform/TaskPool.hpp"

#include <algorithm>
#include <thread>

namespace postlark {

asio::thread_pool& sharedTaskPool() {
    // Never destroyed: tasks may still be finishing while static destructors run at exit.
    static auto* pool = new asio::thread_pool(std::max(4u, std::thread::hardware_concurrency()));
    return *pool;
}

} // namespace postlark
