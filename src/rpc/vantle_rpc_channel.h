// Requests and their handlers. A request type M derives from
// `VantleRpcMessage<R>`, R being the type of its response, and names the
// response's codec in `responseRw()`, so that the response's form follows
// from the request. A request family is a std::variant of request types; the
// handler of a family, `VantleRpcChannel<Family>`, answers each member with
// its response.
#pragma once

#include <variant>

namespace vantle::rpc {

/// The base of every request whose response is a `Response`. Each request
/// type adds `const quarlo::ReadWriter<Response>& responseRw() const`.
template <class Response>
struct VantleRpcMessage {
  using ResponseType = Response;
  // The base holds nothing; requests compare by their own fields.
  friend bool operator==(const VantleRpcMessage&, const VantleRpcMessage&) = default;
};

namespace detail {

template <class M>
class ChannelCase {
 public:
  virtual ~ChannelCase() = default;
  virtual typename M::ResponseType apply(const M& request) = 0;
};

}  // namespace detail

template <class Family>
class VantleRpcChannel;

/// The handler of the request family std::variant<Ms...>: one `apply` per
/// member, returning that member's response. Every member must be handled.
template <class... Ms>
class VantleRpcChannel<std::variant<Ms...>> : public detail::ChannelCase<Ms>... {
 public:
  using detail::ChannelCase<Ms>::apply...;
};

}  // namespace vantle::rpc
