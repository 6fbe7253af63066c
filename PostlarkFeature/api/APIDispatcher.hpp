// APIDispatcher.hpp - what a connection hands each admitted request to: the one dispatch table.
#pragma once

#include "api/APIRequest.hpp"
#include "api/APIResponse.hpp"

#include <asio/awaitable.hpp>

namespace postlark {

/// Answers an admitted request (the access policy has passed it). The composition layer's router
/// implements it and is the one place that knows every route family. Runs on the shared task pool;
/// never fails (its own errors are answers); may take as long as a wait route waits, and ends
/// early when the awaiting connection is cancelled.
class APIDispatcher {
public:
    virtual ~APIDispatcher() = default;
    virtual asio::awaitable<APIResponse> dispatch(APIRequest request) const = 0;
};

} // namespace postlark
