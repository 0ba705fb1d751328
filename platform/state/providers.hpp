#pragma once
// Provider kinds. Declare each provider once, as an inline constant; the container creates its value on
// first use.
//
//   inline const state::Provider authRepositoryProvider{[](state::Ref&) { return AuthRepository(); }};
//   inline const state::StateProvider tenantEpochProvider{[](state::Ref&) { return 0; }, {.name = "tenantEpoch"}};
//   inline const state::StateNotifierProvider authProvider{
//       [](state::Ref& ref) { return std::make_shared<AuthNotifier>(ref.read(authRepositoryProvider), ref); }};
//   inline const state::FutureProvider customersProvider{
//       [](state::Ref ref) -> async::Task<std::vector<Customer>> {
//         ref.watch(tenantEpochProvider);
//         co_return co_await ref.read(customerRepositoryProvider).list();
//       },
//       {.name = "customers", .autoDispose = true}};
//   inline const state::FutureProviderFamily<Product, int> productProvider{
//       [](state::Ref ref, int id) -> async::Task<Product> { co_return co_await load(id); }};
//
// Asynchronous builders take `Ref` and their argument by value (they outlive the call); synchronous ones
// take `Ref&`.
//
// A provider declared at namespace scope whose builder holds no state (a plain function or a lambda that
// captures nothing) is constant-initialised: loading the program builds nothing for it, and its recipe is
// made when a container first asks for it. Containers live on the loop's thread, the only one that asks.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "async/cancellation.hpp"
#include "async/loop.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "state/async_value.hpp"
#include "state/container.hpp"
#include "state/state_notifier.hpp"

namespace state {

// Retry of a failed asynchronous load: after the n-th failure (from 0) waits initialDelay * factor^n, at
// most maxDelay, up to maxAttempts more tries. The state stays loading meanwhile.
struct Retry {
  int maxAttempts = 3;
  async::Duration initialDelay = std::chrono::milliseconds(200);
  double factor = 2.0;
  async::Duration maxDelay = std::chrono::seconds(6);
};

struct ProviderOptions {
  // Read when the recipe is made, which for a builder without state is at first use: give a literal, or
  // text that outlives that.
  std::string_view name = {};
  // Disposed at the end of the step in which the last watcher or listener left.
  bool autoDispose = false;
  // Asynchronous kinds only; off by default.
  std::optional<Retry> retry = {};
  // Families only: at most this many members are kept. Making one more disposes the oldest members that
  // nothing watches or listens to, at the end of the step; a member in use is never disposed.
  std::optional<std::size_t> familyLimit = {};
  // A scope, such as the business in use: a change of it starts the asynchronous values that watch it
  // afresh, loading without the value or failure they had in the scope they leave, which is not theirs.
  bool scope = false;
};

namespace detail {

// The options a made recipe keeps, with its own copy of the name.
struct RecipeOptions {
  explicit RecipeOptions(const ProviderOptions& options)
      : name(options.name),
        autoDispose(options.autoDispose),
        retry(options.retry),
        familyLimit(options.familyLimit),
        scope(options.scope) {}

  std::string name;
  bool autoDispose;
  std::optional<Retry> retry;
  std::optional<std::size_t> familyLimit;
  bool scope;
};

template <typename Build>
struct Recipe {
  RecipeOptions options;
  Build build;
};

struct MemberTag {};

template <typename Build>
struct RawBuildOf;
template <typename R, typename... Args>
struct RawBuildOf<std::function<R(Args...)>> {
  using type = R (*)(Args...);
};

template <typename F>
concept StatelessBuild = std::is_empty_v<F> && std::is_default_constructible_v<F>;

// A shared recipe: for a builder without state, made on the first `get()` (so a declared provider is a
// constant), otherwise at construction. A copy shares the recipe of its original (and so its identity).
template <typename Build>
class SharedRecipe {
 public:
  using Made = Recipe<Build>;
  using Raw = typename RawBuildOf<Build>::type;

  explicit SharedRecipe(std::shared_ptr<const Made> made) : made_(std::move(made)) {}
  template <typename F>
  constexpr SharedRecipe(F&& build, const ProviderOptions& options) {
    using Given = std::decay_t<F>;
    if constexpr (std::is_convertible_v<Given, Raw>) {
      raw_ = build;
      make_ = &fromRaw;
      options_ = options;
    } else if constexpr (StatelessBuild<Given>) {
      make_ = &fromStateless<Given>;
      options_ = options;
    } else {
      made_ = std::make_shared<const Made>(Made{RecipeOptions(options), Build(std::forward<F>(build))});
    }
  }
  SharedRecipe(const SharedRecipe& other) : made_(other.get()) {}
  SharedRecipe& operator=(const SharedRecipe& other) {
    if (this != &other) made_ = other.get();
    return *this;
  }

  const std::shared_ptr<const Made>& get() const {
    if (!made_) made_ = make_(raw_, options_);
    return made_;
  }

 private:
  using Make = std::shared_ptr<const Made> (*)(Raw, const ProviderOptions&);

  static std::shared_ptr<const Made> fromRaw(Raw raw, const ProviderOptions& options) {
    return std::make_shared<const Made>(Made{RecipeOptions(options), Build(raw)});
  }
  template <typename F>
  static std::shared_ptr<const Made> fromStateless(Raw, const ProviderOptions& options) {
    return std::make_shared<const Made>(Made{RecipeOptions(options), Build(F{})});
  }

  mutable std::shared_ptr<const Made> made_;
  Make make_ = nullptr;
  Raw raw_ = nullptr;
  ProviderOptions options_;
};

}  // namespace detail

template <typename Source, typename R>
class Selection;
template <typename P>
class NotifierOf;
template <typename P>
class FutureOf;

// What every provider kind shares: identity, recipe, selections and overrides.
template <typename E>
class ProviderHandle {
 public:
  using Element = E;
  using Build = typename E::Build;
  using Recipe = detail::Recipe<Build>;
  using Origin = ProviderHandle;
  using Value = typename E::ValueType;
  static constexpr bool selective = false;

  const ProviderHandle& origin() const { return *this; }
  decltype(auto) extract(E& element) const { return element.exposed(); }

  const detail::ProviderKey& key() const {
    if (!key_.origin) key_.origin = recipe().get();
    return key_;
  }
  const std::shared_ptr<const Recipe>& recipe() const { return recipe_.get(); }
  const std::string& name() const { return recipe()->options.name; }

  ProviderHandle(const ProviderHandle& other) : recipe_(other.recipe_), key_(other.key()) {}
  ProviderHandle& operator=(const ProviderHandle& other) {
    if (this != &other) {
      recipe_ = other.recipe_;
      key_ = other.key();
    }
    return *this;
  }

  // A part of the value; watchers rebuild only when the part changes (by == or by `same`).
  template <typename F, typename R = std::decay_t<std::invoke_result_t<F&, const Value&>>>
  Selection<ProviderHandle, R> select(F pick) const {
    return Selection<ProviderHandle, R>(*this, std::move(pick), [](const R& a, const R& b) { return a == b; });
  }
  template <typename F, typename Same, typename R = std::decay_t<std::invoke_result_t<F&, const Value&>>>
  Selection<ProviderHandle, R> select(F pick, Same same) const {
    return Selection<ProviderHandle, R>(*this, std::move(pick), std::move(same));
  }

  // Builds this provider (or this family member) differently in one container.
  Override overrideWith(Build build) const {
    auto replacement = std::make_shared<const Recipe>(Recipe{recipe()->options, std::move(build)});
    return Override(key(), false, [replacement](const detail::ArgKey*) { return replacement; });
  }

 protected:
  template <typename F>
  constexpr ProviderHandle(F&& build, const ProviderOptions& options) : recipe_(std::forward<F>(build), options) {}
  ProviderHandle(detail::ProviderKey key, std::shared_ptr<const Recipe> recipe)
      : recipe_(std::move(recipe)), key_(std::move(key)) {}

 private:
  detail::SharedRecipe<Build> recipe_;
  // A declared provider's origin is its recipe, set on first use.
  mutable detail::ProviderKey key_;
};

template <typename Source, typename R>
class Selection {
 public:
  using Origin = typename Source::Origin;
  using Element = typename Origin::Element;
  using Value = typename Element::ValueType;
  using Picked = R;
  static constexpr bool selective = true;

  Selection(Source source, std::function<R(const Value&)> pick, std::function<bool(const R&, const R&)> same)
      : source_(std::move(source)), pick_(std::move(pick)), same_(std::move(same)) {}

  const Origin& origin() const { return source_.origin(); }
  R extract(Element& element) const { return pick_(element.value()); }
  std::optional<R> pick(Element& element) const {
    if (const Value* value = element.currentPtr()) return pick_(*value);
    return std::nullopt;
  }
  bool same(const R& a, const R& b) const { return same_(a, b); }

 private:
  Source source_;
  std::function<R(const Value&)> pick_;
  std::function<bool(const R&, const R&)> same_;
};

// `provider.notifier()`: the holder itself. Watching it rebuilds only when the provider made a new holder.
template <typename P>
class NotifierOf {
 public:
  using Origin = typename P::Origin;
  using Element = typename Origin::Element;
  using Picked = const void*;
  static constexpr bool selective = true;

  explicit NotifierOf(P provider) : provider_(std::move(provider)) {}
  const Origin& origin() const { return provider_.origin(); }
  decltype(auto) extract(Element& element) const { return element.notifier(); }
  std::optional<Picked> pick(Element& element) const { return element.notifierIdentity(); }
  bool same(Picked a, Picked b) const { return a == b; }

 private:
  P provider_;
};

// `provider.future()`: a task for the result of the current load. Watching it rebuilds when the provider
// starts a new load, not when the load settles.
template <typename P>
class FutureOf {
 public:
  using Origin = typename P::Origin;
  using Element = typename Origin::Element;
  using Picked = std::uint64_t;
  static constexpr bool selective = true;

  explicit FutureOf(P provider) : provider_(std::move(provider)) {}
  const Origin& origin() const { return provider_.origin(); }
  auto extract(Element& element) const { return element.future(); }
  std::optional<Picked> pick(Element& element) const { return element.generation(); }
  bool same(Picked a, Picked b) const { return a == b; }

 private:
  P provider_;
};

// ---- elements ----

template <typename T>
class ProviderElement final : public ValueElement<T> {
 public:
  using Build = std::function<T(Ref&)>;
  using Recipe = detail::Recipe<Build>;

  ProviderElement(Container& container, detail::ProviderKey key, std::shared_ptr<const Recipe> recipe)
      : ValueElement<T>(container, std::move(key), recipe->options.name, recipe->options.autoDispose),
        recipe_(std::move(recipe)),
        ref_(this->refCore()) {}

  // A plain provider's value may be a service (a repository, the router) used through non-const members.
  // The object is created non-const, so handing it out mutable is sound; data values stay treated as
  // immutable by convention.
  T& exposed() { return const_cast<T&>(this->value()); }

 protected:
  void performBuild() override {
    try {
      this->publish(std::make_shared<T>(recipe_->build(ref_)), true);
    } catch (...) {
      this->publishError(std::current_exception());
    }
  }

 private:
  std::shared_ptr<const Recipe> recipe_;
  Ref ref_;
};

template <typename T>
class StateProviderElement final : public ValueElement<T>, private detail::StateSink<T> {
 public:
  using Build = std::function<T(Ref&)>;
  using Recipe = detail::Recipe<Build>;

  StateProviderElement(Container& container, detail::ProviderKey key, std::shared_ptr<const Recipe> recipe)
      : ValueElement<T>(container, std::move(key), recipe->options.name, recipe->options.autoDispose),
        recipe_(std::move(recipe)),
        ref_(this->refCore()) {
    controller_.sink_ = this;
    this->setScope(recipe_->options.scope);
  }

  const T& exposed() { return this->value(); }
  StateController<T>& notifier() {
    this->value();
    return controller_;
  }
  const void* notifierIdentity() const { return &controller_; }

 protected:
  // A rebuild starts again from the initial state.
  void performBuild() override {
    try {
      controller_.state_ = std::make_shared<const T>(recipe_->build(ref_));
      this->publish(controller_.state_, true);
    } catch (...) {
      this->publishError(std::current_exception());
    }
  }
  void teardown() override { controller_.sink_ = nullptr; }

 private:
  void publishState(std::shared_ptr<const T> state) override { this->publish(std::move(state), true); }

  std::shared_ptr<const Recipe> recipe_;
  Ref ref_;
  StateController<T> controller_;
};

template <typename N>
class NotifierElement final : public ValueElement<typename N::StateType>,
                              private detail::StateSink<typename N::StateType> {
 public:
  using S = typename N::StateType;
  using Build = std::function<std::shared_ptr<N>(Ref&)>;
  using Recipe = detail::Recipe<Build>;

  NotifierElement(Container& container, detail::ProviderKey key, std::shared_ptr<const Recipe> recipe)
      : ValueElement<S>(container, std::move(key), recipe->options.name, recipe->options.autoDispose),
        recipe_(std::move(recipe)),
        ref_(this->refCore()) {}
  ~NotifierElement() override { retire(); }

  const S& exposed() { return this->value(); }
  N& notifier() {
    this->value();
    return *notifier_;
  }
  const void* notifierIdentity() const { return notifier_.get(); }

 protected:
  // A rebuild disposes the holder and makes a new one.
  void performBuild() override {
    retire();
    try {
      auto made = recipe_->build(ref_);
      if (!made) throw async::StateError("notifier provider '" + this->name() + "' made no notifier");
      notifier_ = std::move(made);
      notifier_->attach(this);
      this->publish(notifier_->statePointer());
    } catch (...) {
      this->publishError(std::current_exception());
    }
  }
  void teardown() override { retire(); }

 private:
  void publishState(std::shared_ptr<const S> state) override { this->publish(std::move(state)); }
  void retire() {
    if (auto old = std::exchange(notifier_, nullptr)) old->detachAndDispose();
  }

  std::shared_ptr<const Recipe> recipe_;
  Ref ref_;
  std::shared_ptr<N> notifier_;
};

namespace detail {

// What the asynchronous kinds share: AsyncValue state, the current load's completer, load generations.
template <typename T>
class AsyncElementBase : public ValueElement<AsyncValue<T>> {
 public:
  using ValueElement<AsyncValue<T>>::ValueElement;

  const AsyncValue<T>& exposed() { return this->value(); }
  // The result of the current load (a load already settled gives its result at once).
  async::Task<T> future() {
    this->ensureFresh();
    return completer_->task();
  }
  std::uint64_t generation() const { return generation_; }

 protected:
  // Starts a new load: loading, keeping what was there unless a scope it watches has changed.
  std::uint64_t beginLoad() {
    ++generation_;
    if (!completer_ || completer_->isCompleted()) completer_.emplace();
    const AsyncValue<T>* current = this->takeScopeLeft() ? nullptr : this->currentPtr();
    this->publish(std::make_shared<const AsyncValue<T>>(current ? current->asLoading() : AsyncValue<T>()));
    this->renewRef();
    return generation_;
  }
  void settleValue(T value) {
    if (!completer_->isCompleted()) completer_->complete(value);
    this->publish(std::make_shared<const AsyncValue<T>>(AsyncValue<T>::data(std::move(value))));
  }
  void settleError(std::exception_ptr error) {
    if (!completer_->isCompleted()) completer_->fail(error);
    const AsyncValue<T>* current = this->currentPtr();
    this->publish(std::make_shared<const AsyncValue<T>>(current ? current->withError(error)
                                                                : AsyncValue<T>::error(error)));
  }

  // The provider goes away with a load unfinished: whoever awaits `future()` hears it was cancelled
  // (in a later step of the loop) instead of waiting for ever; a waiter that may outlive the container
  // stops on `async::Cancelled` without touching it.
  void abandonLoad() {
    if (completer_ && !completer_->isCompleted()) {
      completer_->failWith(async::Cancelled("The provider went away before its load finished"));
    }
  }

  std::uint64_t generation_ = 0;

 private:
  std::optional<async::Completer<T>> completer_;
};

}  // namespace detail

template <typename T>
class FutureElement final : public detail::AsyncElementBase<T> {
 public:
  using ValueType = AsyncValue<T>;
  using Build = std::function<async::Task<T>(Ref)>;
  using Recipe = detail::Recipe<Build>;

  FutureElement(Container& container, detail::ProviderKey key, std::shared_ptr<const Recipe> recipe)
      : detail::AsyncElementBase<T>(container, std::move(key), recipe->options.name, recipe->options.autoDispose),
        recipe_(std::move(recipe)) {}

 protected:
  void performBuild() override {
    retryTimer_.cancel();
    attempt(this->beginLoad(), 0);
  }
  void teardown() override {
    retryTimer_.cancel();
    this->abandonLoad();
  }

 private:
  void attempt(std::uint64_t generation, int failures) {
    async::Task<T> task;
    try {
      task = recipe_->build(Ref(this->refCore()));
    } catch (...) {
      settle(generation, failures, std::nullopt, std::current_exception());
      return;
    }
    awaitResult(this, std::move(task), recipe_, this->aliveToken(), generation, failures);
  }

  // Keeps the recipe (the builder's closure) alive while its task runs; drops the result of a load that
  // was overtaken or whose provider went away.
  static async::detail::Detached awaitResult(FutureElement* self, async::Task<T> task,
                                             [[maybe_unused]] std::shared_ptr<const Recipe> keep,
                                             async::LifetimeToken alive, std::uint64_t generation, int failures) {
    std::optional<T> value;
    std::exception_ptr error;
    try {
      value.emplace(co_await std::move(task));
    } catch (...) {
      error = std::current_exception();
    }
    if (!alive || self->generation_ != generation) co_return;
    self->settle(generation, failures, std::move(value), error);
  }

  void settle(std::uint64_t generation, int failures, std::optional<T> value, std::exception_ptr error) {
    if (value) {
      this->settleValue(std::move(*value));
      return;
    }
    const auto& retry = recipe_->options.retry;
    auto* loop = async::Loop::currentOrNull();
    if (retry && loop && failures < retry->maxAttempts) {
      auto delay = std::chrono::duration_cast<async::Duration>(retry->initialDelay * std::pow(retry->factor, failures));
      if (delay > retry->maxDelay) delay = retry->maxDelay;
      retryTimer_ = loop->startTimer(delay, [this, generation, failures] {
        if (this->generation_ == generation) attempt(generation, failures + 1);
      });
      return;
    }
    this->settleError(std::move(error));
  }

  std::shared_ptr<const Recipe> recipe_;
  async::ScopedTimer retryTimer_;
};

template <typename T>
class StreamElement final : public detail::AsyncElementBase<T> {
 public:
  using ValueType = AsyncValue<T>;
  using Build = std::function<async::Stream<T>(Ref)>;
  using Recipe = detail::Recipe<Build>;

  StreamElement(Container& container, detail::ProviderKey key, std::shared_ptr<const Recipe> recipe)
      : detail::AsyncElementBase<T>(container, std::move(key), recipe->options.name, recipe->options.autoDispose),
        recipe_(std::move(recipe)) {}

 protected:
  // Every event is a new value and notifies, even an event equal to the last one.
  void performBuild() override {
    subscription_.cancel();
    const auto generation = this->beginLoad();
    try {
      auto stream = recipe_->build(Ref(this->refCore()));
      subscription_ = stream.listen(
          [this, generation](T value) {
            if (this->generation_ == generation) this->settleValue(std::move(value));
          },
          [this, generation](std::exception_ptr error) {
            if (this->generation_ == generation) this->settleError(std::move(error));
          });
    } catch (...) {
      this->settleError(std::current_exception());
    }
  }
  void teardown() override {
    subscription_.cancel();
    this->abandonLoad();
  }

 private:
  std::shared_ptr<const Recipe> recipe_;
  async::Subscription subscription_;
};

// ---- provider kinds ----

// A value computed from other providers, or a service object; rebuilt when a watched provider changes.
// An equal value (where the type has ==) does not notify. Reading gives `T&`. A type that cannot be moved
// (the router) is provided through a std::shared_ptr.
template <typename T>
class Provider : public ProviderHandle<ProviderElement<T>> {
  using Base = ProviderHandle<ProviderElement<T>>;

 public:
  template <typename F>
    requires std::is_invocable_v<F&, Ref&>
  constexpr explicit(false) Provider(F build, ProviderOptions options = {}) : Base(std::move(build), options) {}
  Provider(detail::MemberTag, detail::ProviderKey key, std::shared_ptr<const typename Base::Recipe> recipe)
      : Base(std::move(key), std::move(recipe)) {}

  Override overrideWithValue(T value) const {
    return this->overrideWith([value](Ref&) { return value; });
  }
};
template <typename F>
Provider(F, ProviderOptions = {}) -> Provider<std::decay_t<std::invoke_result_t<F&, Ref&>>>;

// A writable value: `ref.read(p.notifier()).setState(v)`. Starts (and restarts on rebuild) from its builder.
template <typename T>
class StateProvider : public ProviderHandle<StateProviderElement<T>> {
  using Base = ProviderHandle<StateProviderElement<T>>;

 public:
  template <typename F>
    requires std::is_invocable_v<F&, Ref&>
  constexpr explicit(false) StateProvider(F build, ProviderOptions options = {}) : Base(std::move(build), options) {}
  StateProvider(detail::MemberTag, detail::ProviderKey key, std::shared_ptr<const typename Base::Recipe> recipe)
      : Base(std::move(key), std::move(recipe)) {}

  NotifierOf<StateProvider> notifier() const { return NotifierOf<StateProvider>(*this); }
  Override overrideWithValue(T value) const {
    return this->overrideWith([value](Ref&) { return value; });
  }
};
template <typename F>
StateProvider(F, ProviderOptions = {}) -> StateProvider<std::decay_t<std::invoke_result_t<F&, Ref&>>>;

// A state holder N (a StateNotifier<S>): watching gives the state, `.notifier()` the holder.
template <typename N>
class StateNotifierProvider : public ProviderHandle<NotifierElement<N>> {
  using Base = ProviderHandle<NotifierElement<N>>;

 public:
  template <typename F>
    requires std::is_invocable_v<F&, Ref&>
  constexpr explicit(false) StateNotifierProvider(F build, ProviderOptions options = {}) : Base(std::move(build), options) {}
  StateNotifierProvider(detail::MemberTag, detail::ProviderKey key,
                        std::shared_ptr<const typename Base::Recipe> recipe)
      : Base(std::move(key), std::move(recipe)) {}

  NotifierOf<StateNotifierProvider> notifier() const { return NotifierOf<StateNotifierProvider>(*this); }
};
template <typename F>
StateNotifierProvider(F, ProviderOptions = {})
    -> StateNotifierProvider<typename std::decay_t<std::invoke_result_t<F&, Ref&>>::element_type>;

// The result of a task, as AsyncValue<T>; `.future()` awaits it.
template <typename T>
class FutureProvider : public ProviderHandle<FutureElement<T>> {
  using Base = ProviderHandle<FutureElement<T>>;

 public:
  template <typename F>
    requires std::is_invocable_v<F&, Ref>
  constexpr explicit(false) FutureProvider(F build, ProviderOptions options = {}) : Base(std::move(build), options) {}
  FutureProvider(detail::MemberTag, detail::ProviderKey key, std::shared_ptr<const typename Base::Recipe> recipe)
      : Base(std::move(key), std::move(recipe)) {}

  FutureOf<FutureProvider> future() const { return FutureOf<FutureProvider>(*this); }
  Override overrideWithValue(T value) const {
    return this->overrideWith([value](Ref) { return async::ready(value); });
  }
};
template <typename F>
FutureProvider(F, ProviderOptions = {}) -> FutureProvider<typename std::invoke_result_t<F&, Ref>::value_type>;

// The latest event of a stream, as AsyncValue<T>; `.future()` awaits the first event.
template <typename T>
class StreamProvider : public ProviderHandle<StreamElement<T>> {
  using Base = ProviderHandle<StreamElement<T>>;

 public:
  template <typename F>
    requires std::is_invocable_v<F&, Ref>
  constexpr explicit(false) StreamProvider(F build, ProviderOptions options = {}) : Base(std::move(build), options) {}
  StreamProvider(detail::MemberTag, detail::ProviderKey key, std::shared_ptr<const typename Base::Recipe> recipe)
      : Base(std::move(key), std::move(recipe)) {}

  FutureOf<StreamProvider> future() const { return FutureOf<StreamProvider>(*this); }
};
namespace detail {
template <typename S>
struct StreamValue;
template <typename T>
struct StreamValue<async::Stream<T>> {
  using type = T;
};
}  // namespace detail
template <typename F>
StreamProvider(F, ProviderOptions = {})
    -> StreamProvider<typename detail::StreamValue<std::decay_t<std::invoke_result_t<F&, Ref>>>::type>;

// ---- families ----

namespace detail {
template <typename Build, typename Arg>
struct FamilyBuildOf;
// Synchronous builders see the argument by reference.
template <typename R, typename Arg>
struct FamilyBuildOf<std::function<R(Ref&)>, Arg> {
  using type = std::function<R(Ref&, const Arg&)>;
};
// Asynchronous builders get it by value: their coroutine outlives the call.
template <typename R, typename Arg>
struct FamilyBuildOf<std::function<R(Ref)>, Arg> {
  using type = std::function<R(Ref, Arg)>;
};
}  // namespace detail

// One provider per argument: `productProvider(12)`. Arguments need == and a hash (see hashing.hpp).
template <typename P, typename Arg>
class Family {
 public:
  using MemberBuild = typename P::Build;
  using MemberRecipe = typename P::Recipe;
  using Build = typename detail::FamilyBuildOf<MemberBuild, Arg>::type;

  template <typename F>
    requires std::is_constructible_v<Build, F>
  constexpr explicit(false) Family(F build, ProviderOptions options = {}) : core_(std::move(build), options) {}

  P operator()(Arg arg) const {
    const auto& core = core_.get();
    auto argKey = std::make_shared<const detail::TypedArgKey<Arg>>(std::move(arg));
    detail::ProviderKey key{core.get(), argKey};
    return P(detail::MemberTag{}, std::move(key), memberRecipe(core, std::move(argKey)));
  }

  const void* familyOrigin() const { return core_.get().get(); }
  const std::string& name() const { return core_.get()->options.name; }

  // Builds every member differently in one container.
  Override overrideWith(Build build) const {
    const auto& core = core_.get();
    auto replacement = std::make_shared<const Core>(Core{core->options, std::move(build)});
    return Override(detail::ProviderKey{core.get(), nullptr}, true, [replacement](const detail::ArgKey* arg) {
      const auto& value = static_cast<const detail::TypedArgKey<Arg>*>(arg)->value;
      return std::static_pointer_cast<const void>(
          memberRecipe(replacement, std::make_shared<const detail::TypedArgKey<Arg>>(value)));
    });
  }

 private:
  using Core = detail::Recipe<Build>;

  static std::shared_ptr<const MemberRecipe> memberRecipe(std::shared_ptr<const Core> core,
                                                          std::shared_ptr<const detail::TypedArgKey<Arg>> arg) {
    detail::RecipeOptions options = core->options;
    return std::make_shared<const MemberRecipe>(MemberRecipe{
        std::move(options), MemberBuild([core, arg](auto&& ref) -> decltype(auto) {
          return core->build(std::forward<decltype(ref)>(ref), arg->value);
        })});
  }

  detail::SharedRecipe<Build> core_;
};

template <typename T, typename Arg>
using ProviderFamily = Family<Provider<T>, Arg>;
template <typename T, typename Arg>
using StateProviderFamily = Family<StateProvider<T>, Arg>;
template <typename N, typename Arg>
using StateNotifierProviderFamily = Family<StateNotifierProvider<N>, Arg>;
template <typename T, typename Arg>
using FutureProviderFamily = Family<FutureProvider<T>, Arg>;
template <typename T, typename Arg>
using StreamProviderFamily = Family<StreamProvider<T>, Arg>;

}  // namespace state
