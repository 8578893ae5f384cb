#pragma once

#include <any>
#include <concepts>
#include <functional>
#include <memory>
#include <utility>

class QObject;

// A notification handler that receives the sender only. Besides calling it, two
// handlers can be asked whether they run the same code: handlers bound to an object's
// member function compare by that member function (whatever the object), any other
// callable only equals its own copies.
class TNotifyEvent
{
public:
    TNotifyEvent() = default;
    TNotifyEvent(std::nullptr_t) {}

    template <typename T>
    TNotifyEvent(T *object, void (T::*method)(QObject *))
        : fCall([object, method](QObject *sender) { (object->*method)(sender); }), fCode(method),
          fSameCode(&equalCode<void (T::*)(QObject *)>)
    {}

    // Our clang-format cannot lay out a requires clause yet.
    // clang-format off
    template <typename F>
        requires std::invocable<F &, QObject *> && (!std::same_as<std::decay_t<F>, TNotifyEvent>)
    TNotifyEvent(F callable)
        // clang-format on
        : fCall(std::move(callable)), fCode(std::make_shared<const char>()),
          fSameCode(&equalCode<std::shared_ptr<const char>>)
    {}

    explicit operator bool() const { return static_cast<bool>(fCall); }
    void operator()(QObject *sender) const { fCall(sender); }

    bool sameCode(const TNotifyEvent &other) const { return fSameCode && fSameCode(fCode, other.fCode); }

private:
    template <typename Code> static bool equalCode(const std::any &a, const std::any &b)
    {
        const Code *x = std::any_cast<Code>(&a);
        const Code *y = std::any_cast<Code>(&b);
        return x && y && *x == *y;
    }

    std::function<void(QObject *)> fCall;
    std::any fCode;
    bool (*fSameCode)(const std::any &, const std::any &) = nullptr;
};
