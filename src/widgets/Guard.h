#pragma once

#include "DbError.h"
#include "MsgBox.h"

#include <QObject>
#include <QWidget>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// An error of the data layer as the user sees it, one rule for every window: a refusal (something the user
// can mend) as a warning, a failure as an error; the text above the detail.
inline void showError(QWidget* parent, const DbError& e, const QString& caption = MsgBox::appCaption(),
                      const QString& lead = {}) {
    const QString text = lead.isEmpty() ? e.message() : lead + QStringLiteral("\n\n") + e.message();
    if (e.isRefusal())
        MsgBox::warning(parent, text, caption, e.detail());
    else
        MsgBox::critical(parent, text, caption, e.detail());
}

// Runs an event handler's body; an error of the data layer ends the handler and reaches the user through
// showError. Nothing is thrown across the event loop. Returns false after an error.
template <typename F> bool guard(QWidget* parent, F&& body) {
    try {
        std::forward<F>(body)();
        return true;
    } catch (const DbError& e) {
        showError(parent, e);
    } catch (const std::exception& e) {
        MsgBox::critical(parent, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

namespace guard_detail {

template <typename F, typename Tuple, std::size_t... I> constexpr bool invocableWith(std::index_sequence<I...>) {
    return std::is_invocable_v<F&, std::tuple_element_t<I, Tuple>...>;
}

// Calls f with the first N values of the tuple, or with fewer when f takes fewer (as Qt does for slots).
template <std::size_t N, typename F, typename Tuple> void callFirst(F& f, Tuple& values) {
    if constexpr (invocableWith<F, Tuple>(std::make_index_sequence<N>{})) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            std::invoke(f, std::get<I>(values)...);
        }
        (std::make_index_sequence<N>{});
    } else {
        static_assert(N > 0, "the handler does not take the signal's arguments");
        if constexpr (N > 0)
            callFirst<N - 1>(f, values);
    }
}

} // namespace guard_detail

// The one way windows connect a signal to a handler: the handler runs inside guard(), so an error ends it
// with a message box on the context window. The handler is a member function of the context or any callable;
// like a Qt slot it may take fewer arguments than the signal carries.
template <typename Sender, typename Signal, typename Context, typename Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Context* context, Handler handler) {
    static_assert(std::is_base_of_v<QWidget, Context>, "errors are shown over a window");
    return QObject::connect(sender, signal, context, [context, handler](const auto&... args) mutable {
        guard(context, [&] {
            if constexpr (std::is_member_function_pointer_v<Handler>) {
                auto values = std::forward_as_tuple(context, args...);
                guard_detail::callFirst<sizeof...(args) + 1>(handler, values);
            } else {
                auto values = std::forward_as_tuple(args...);
                guard_detail::callFirst<sizeof...(args)>(handler, values);
            }
        });
    });
}
