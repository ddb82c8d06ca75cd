#pragma once
// The managed state objects: one object per type for the whole run, shared by
// every command that names the type, registered once at start-up.

#include <memory>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

namespace tw::editor::dispatch {

// Prints "state {type} is registered twice" and aborts.
[[noreturn]] void state_registered_twice(std::string_view type);

class ManagedStates {
 public:
  // Registers `object` as the state of type T. Registering a type twice is a
  // programming fault that stops the program.
  template <class T>
  T& manage(std::shared_ptr<T> object) {
    if (find<T>() != nullptr) state_registered_twice(typeid(T).name());
    T& ref = *object;
    objects_.push_back({std::type_index(typeid(T)), std::shared_ptr<void>(std::move(object))});
    return ref;
  }

  // The state of type T, or null when none is registered.
  template <class T>
  T* find() const {
    for (const auto& [type, object] : objects_) {
      if (type == std::type_index(typeid(T))) return static_cast<T*>(object.get());
    }
    return nullptr;
  }

  // The registered types, in registration order.
  std::vector<std::type_index> types() const {
    std::vector<std::type_index> out;
    for (const auto& entry : objects_) out.push_back(entry.first);
    return out;
  }

 private:
  // Registered before any command runs and never changed afterwards, so
  // lookups from many threads need no lock.
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> objects_;
};

}  // namespace tw::editor::dispatch
