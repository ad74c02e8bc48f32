// Named public operations ("Class.operation") that scenes bind to controls and animation events, so
// scripts and tools can run them by name. Each takes no argument, a number, a text or a scene object.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/engine.h"

namespace lv {

struct ActionArg {
    enum class Kind { None, Number, Text, Object } kind = Kind::None;
    double number = 0;
    std::string text;             // the text, or the object's name
    GameObject* object = nullptr; // for Kind::Object
};

namespace Actions {
// Runs the action; returns an empty text, or why it could not run.
using Handler = std::function<std::string(const ActionArg&)>;

void define(std::string name, ActionArg::Kind argument, Handler handler);
// Binds T::op on the first active, enabled component of type T in the scene.
template <class T> void define(std::string name, void (T::*op)());
template <class T> void define(std::string name, void (T::*op)(int));
template <class T> void define(std::string name, void (T::*op)(float));
template <class T> void define(std::string name, void (T::*op)(std::string));

bool exists(std::string_view name);
ActionArg::Kind argumentOf(std::string_view name);
std::string run(std::string_view name, const ActionArg& arg); // empty on success, else the error
std::vector<std::string> names();

namespace detail {
// Checks a number for an int or float parameter before it is converted; empty when it fits, else
// the error, which quotes the argument.
std::string checkInt(double number);
std::string checkFloat(double number);

template <class T> T* target(std::string& error) {
    for (T* c : Engine::current()->findObjectsOfType<T>())
        if (c->isActiveAndEnabled()) return c;
    error = "no active component for this action in the scene";
    return nullptr;
}
} // namespace detail

template <class T> void define(std::string name, void (T::*op)()) {
    define(std::move(name), ActionArg::Kind::None, [op](const ActionArg&) {
        std::string error;
        if (T* t = detail::target<T>(error)) (t->*op)();
        return error;
    });
}
template <class T> void define(std::string name, void (T::*op)(int)) {
    define(std::move(name), ActionArg::Kind::Number, [op](const ActionArg& a) {
        std::string error = detail::checkInt(a.number);
        if (!error.empty()) return error;
        if (T* t = detail::target<T>(error)) (t->*op)(static_cast<int>(a.number));
        return error;
    });
}
template <class T> void define(std::string name, void (T::*op)(float)) {
    define(std::move(name), ActionArg::Kind::Number, [op](const ActionArg& a) {
        std::string error = detail::checkFloat(a.number);
        if (!error.empty()) return error;
        if (T* t = detail::target<T>(error)) (t->*op)(static_cast<float>(a.number));
        return error;
    });
}
template <class T> void define(std::string name, void (T::*op)(std::string)) {
    define(std::move(name), ActionArg::Kind::Text, [op](const ActionArg& a) {
        std::string error;
        if (T* t = detail::target<T>(error)) (t->*op)(a.text);
        return error;
    });
}
// Operations that take a scene object: the argument names it, and the caller finds it.
template <class T> void define(std::string name, void (T::*op)(GameObject&));
template <class T> void define(std::string name, void (T::*op)(GameObject&)) {
    define(std::move(name), ActionArg::Kind::Object, [op](const ActionArg& a) {
        std::string error;
        if (!a.object) return std::string("no object named \"") + a.text + "\" in the scene";
        if (T* t = detail::target<T>(error)) (t->*op)(*a.object);
        return error;
    });
}
} // namespace Actions

} // namespace lv
