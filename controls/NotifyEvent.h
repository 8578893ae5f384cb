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
        : m_call([object, method](QObject *sender) { (object->*method)(sender); }), m_code(method),
          m_sameCode(&equalCode<void (T::*)(QObject *)>)
    {}

    // Our clang-format cannot lay out a requires clause yet.
    // clang-format off
    template <typename F>
        requires std::invocable<F &, QObject *> && (!std::same_as<std::decay_t<F>, TNotifyEvent>)
    TNotifyEvent(F callable)
        // clang-format on
        : m_call(std::move(callable)), m_code(std::make_shared<const char>()),
          m_sameCode(&equalCode<std::shared_ptr<const char>>)
    {}

    explicit operator bool() const { return static_cast<bool>(m_call); }
    void operator()(QObject *sender) const { m_call(sender); }

    bool sameCode(const TNotifyEvent &other) const { return m_sameCode && m_sameCode(m_code, other.m_code); }

private:
    template <typename Code> static bool equalCode(const std::any &a, const std::any &b)
    {
        const Code *x = std::any_cast<Code>(&a);
        const Code *y = std::any_cast<Code>(&b);
        return x && y && *x == *y;
    }

    std::function<void(QObject *)> m_call;
    std::any m_code;
    bool (*m_sameCode)(const std::any &, const std::any &) = nullptr;
};
