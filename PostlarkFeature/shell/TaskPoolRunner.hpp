// TaskPoolRunner.hpp - hands the maker's libraries' blocking work to the shared task pool.
#pragma once

#include "TamberChangelog/PoolRunner.hpp"

namespace postlark {

/// A runner that posts each job to the process's shared task pool. Safe from any thread.
tamber::PoolRunner taskPoolRunner();

} // namespace postlark
