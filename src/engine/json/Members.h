#pragma once
// Member tables: each document class states its JSON members once, in
// writing order, and reading, writing and populating follow from the table.
//
//   struct Foo { std::string Id; std::optional<std::string> Parent; bool CanOverlap = false;
//                static auto JsonMembers(); };
//   inline auto Foo::JsonMembers() {
//     using namespace engine::json;
//     return members<Foo>(field("Id", &Foo::Id, Required),
//                         field("Parent", &Foo::Parent, OmitWhenNull),
//                         field("CanOverlap", &Foo::CanOverlap, Fill(true)));
//   }
//
// Reading an object: each member is matched by its exact name, failing that
// by its name in any letter case; members the table lacks are ignored;
// present members are assigned in document order; absent ones keep the value
// the object was created with, or take their Fill default. Writing: every
// member in table order, nulls included, unless the member says otherwise.
//
// Each table is built once, on first use, and never changes: reading and
// writing may run on any thread.
//
// A polymorphic base lists its subtypes (Subtypes, Discriminator or Choose);
// define the base's table after the subtypes' class definitions, and each
// subtype's table with Inherit<Base> for the base members.
#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/json/Codec.h"

namespace engine::json {

enum class Presence : std::uint8_t {
  Optional,          // may be absent or null
  Required,          // present and not null, on reading; not null, on writing
  RequiredNullable,  // present, possibly null
};

// Member options.
struct RequiredT {};
inline constexpr RequiredT Required{};
struct RequiredNullableT {};
inline constexpr RequiredNullableT RequiredNullable{};
struct OmitWhenNullT {};
inline constexpr OmitWhenNullT OmitWhenNull{};
// Written, ignored when read.
struct NotReadT {};
inline constexpr NotReadT NotRead{};
// Read, never written.
struct NotWrittenT {};
inline constexpr NotWrittenT NotWritten{};
// The value an absent member takes (a present null is read as null).
template <class V>
struct FillT {
  V value;
};
template <class V>
FillT<std::decay_t<V>> Fill(V&& v) {
  return {std::forward<V>(v)};
}
// Left out of the output while the member equals this value.
template <class V>
struct OmitWhenEqualT {
  V value;
};
template <class V>
OmitWhenEqualT<std::decay_t<V>> OmitWhenEqual(V&& v) {
  return {std::forward<V>(v)};
}
// Reads and writes the member with converter C instead of its type's Codec.
template <class C>
struct ConverterT {};
template <class C>
inline constexpr ConverterT<C> Converter{};

// Includes the members of base class B at this place of the table.
template <class B>
struct InheritT {};
template <class B>
inline constexpr InheritT<B> Inherit{};

// One concrete class that a pointer to B may be read as and written from.
template <class B>
struct Subtype {
  std::type_index type = typeid(void);
  std::unique_ptr<B> (*read)(const Json&, Context&) = nullptr;
  Json (*write)(const B&, Context&) = nullptr;
  explicit operator bool() const { return read != nullptr; }
};

namespace detail {
template <class B, class D>
std::unique_ptr<B> ReadAs(const Json& j, Context& ctx);
template <class B, class D>
Json WriteAs(const B& b, Context& ctx);
}  // namespace detail

// `subtype<D>` converts to the Subtype<B> of any base B of D.
template <class D>
struct SubtypeOf {
  template <class B>
  operator Subtype<B>() const {
    static_assert(std::is_base_of_v<B, D>, "a subtype must derive from the base");
    return {typeid(D), &detail::ReadAs<B, D>, &detail::WriteAs<B, D>};
  }
};
template <class D>
inline constexpr SubtypeOf<D> subtype{};

// Discriminator cases: Case<D>(value) reads D when the member equals value;
// Otherwise<D> is read when it is absent, null or matches no case.
template <class D, class V>
struct CaseT {
  V value;
};
template <class D, class V>
auto Case(V v) {
  if constexpr (std::is_convertible_v<V, std::string_view> && !std::is_enum_v<V>)
    return CaseT<D, std::string>{std::string(v)};
  else
    return CaseT<D, V>{v};
}
template <class D>
struct OtherwiseT {};
template <class D>
inline constexpr OtherwiseT<D> Otherwise{};

namespace detail {

template <class... Opts>
struct PickConverter {
  using type = UseCodec;
};
template <class C, class... Rest>
struct PickConverter<ConverterT<C>, Rest...> {
  using type = C;
};
template <class O, class... Rest>
struct PickConverter<O, Rest...> : PickConverter<Rest...> {};

template <class M>
struct MemberBase {
  using Value = M;
  std::string name;
  Presence presence = Presence::Optional;
  bool omitWhenNull = false;
  bool readable = true;
  bool writable = true;
  std::optional<M> fill;
  std::function<bool(const M&)> omitIf;  // set by OmitWhenEqual
};

template <class D>
void Apply(D& d, RequiredT) {
  d.presence = Presence::Required;
}
template <class D>
void Apply(D& d, RequiredNullableT) {
  d.presence = Presence::RequiredNullable;
}
template <class D>
void Apply(D& d, OmitWhenNullT) {
  d.omitWhenNull = true;
}
template <class D>
void Apply(D& d, NotReadT) {
  d.readable = false;
}
template <class D>
void Apply(D& d, NotWrittenT) {
  d.writable = false;
}
template <class D, class V>
void Apply(D& d, const FillT<V>& f) {
  d.fill.emplace(f.value);
}
template <class D, class V>
void Apply(D& d, const OmitWhenEqualT<V>& o) {
  using M = typename D::Value;
  d.omitIf = [v = M(o.value)](const M& m) { return m == v; };
}
template <class D, class C>
void Apply(D&, ConverterT<C>) {}

template <class Owner, class M, class Conv>
struct Field : MemberBase<M> {
  using Class = Owner;
  M Owner::*ptr = nullptr;

  template <class T>
  void Read(const Json& j, T& obj, Context& ctx) const {
    ReadWith<Conv>(j, obj.*ptr, ctx);
  }
  template <class T>
  void ApplyFill(T& obj) const {
    M copy(*this->fill);  // some containers move-assign but do not copy-assign
    obj.*ptr = std::move(copy);
  }
  template <class T>
  const M& Current(const T& obj) const {
    return obj.*ptr;
  }
  template <class T>
  Json Write(const T& obj, Context& ctx) const {
    return WriteWith<Conv>(obj.*ptr, ctx);
  }
};

// Class and value type of a getter: a const member function or a callable
// taking the object.
template <class F>
struct GetterTraits;
template <class R, class C>
struct GetterTraits<R (C::*)() const> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};
template <class R, class C>
struct GetterTraits<R (C::*)() const noexcept> : GetterTraits<R (C::*)() const> {};
template <class R, class L, class A>
struct GetterTraits<R (L::*)(A) const> {
  using Class = std::remove_cvref_t<A>;
  using Value = std::remove_cvref_t<R>;
};
template <class F>
  requires requires { &F::operator(); }
struct GetterTraits<F> : GetterTraits<decltype(&F::operator())> {};

template <class Owner, class M, class G, class S, class Conv>
struct Property : MemberBase<M> {
  using Class = Owner;
  G get;
  S set;

  template <class T>
  void Read(const Json& j, T& obj, Context& ctx) const {
    if constexpr (!std::is_null_pointer_v<S>) {
      M v = std::invoke(get, std::as_const(obj));
      ReadWith<Conv>(j, v, ctx);
      std::invoke(set, obj, std::move(v));
    }
  }
  template <class T>
  void ApplyFill(T& obj) const {
    if constexpr (!std::is_null_pointer_v<S>) std::invoke(set, obj, M(*this->fill));
  }
  template <class T>
  M Current(const T& obj) const {
    return std::invoke(get, obj);
  }
  template <class T>
  Json Write(const T& obj, Context& ctx) const {
    return WriteWith<Conv>(static_cast<const M&>(std::invoke(get, obj)), ctx);
  }
};

// Runs f; any failure that carries no path yet gets the current one.
template <class F>
decltype(auto) Guard(Context& ctx, F&& f) {
  try {
    return f();
  } catch (const JsonException& e) {
    if (!e.path().empty()) throw;
    ctx.Fail(e.reason());
  } catch (const std::exception& e) {
    ctx.Fail(e.what());
  }
}

template <std::size_t N, class F>
void ForEachIndex(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) { (f.template operator()<I>(), ...); }
  (std::make_index_sequence<N>{});
}

template <class B>
struct Poly {
  std::vector<Subtype<B>> subtypes;  // for writing by dynamic type
  std::function<Subtype<B>(const Json&, Context&)> choose;  // for reading
  void Add(const Subtype<B>& s) {
    for (const auto& have : subtypes)
      if (have.type == s.type) return;
    subtypes.push_back(s);
  }
};

std::string Demangle(const char* name);

template <class T, class D>
auto AsTuple(D&& d) {
  using Desc = std::decay_t<D>;
  static_assert(std::is_base_of_v<typename Desc::Class, T>, "a member of another class is in this table");
  return std::make_tuple(std::forward<D>(d));
}
template <class T, class B>
auto AsTuple(InheritT<B>) {
  static_assert(std::is_base_of_v<B, T>, "Inherit names a class that is not a base");
  return Members<B>::table().TakeMembers();
}

template <class V, class... Cases>
struct FirstCaseValue {
  using type = V;
};
template <class V, class D, class CV, class... Rest>
struct FirstCaseValue<V, CaseT<D, CV>, Rest...> {
  using type = CV;
};
template <class V, class D, class... Rest>
struct FirstCaseValue<V, OtherwiseT<D>, Rest...> : FirstCaseValue<V, Rest...> {};

}  // namespace detail

template <class T, class Tuple>
class Table {
 public:
  using Class = T;
  static constexpr std::size_t Count = std::tuple_size_v<Tuple>;

  explicit Table(Tuple m) : members_(std::move(m)) {
    std::size_t i = 0;
    std::apply([&](const auto&... d) { (Index(d.name, i++), ...); }, members_);
  }

  // How reading creates the object (default: T{}).
  Table Create(std::function<T()> f) && {
    create_ = std::move(f);
    return std::move(*this);
  }
  // Called after the members are read; may throw to refuse the object.
  Table AfterRead(std::function<void(T&)> f) && {
    afterRead_ = std::move(f);
    return std::move(*this);
  }
  // Subtypes that pointers to T may hold, for writing by dynamic type.
  template <class... S>
  Table Subtypes(S... s) && {
    (poly_.Add(Subtype<T>(s)), ...);
    return std::move(*this);
  }
  // Chooses the class of a pointer to T from the JSON object being read:
  // f(const Json& object) -> Subtype<T>. List the choices in Subtypes too.
  template <class F>
  Table Choose(F f) && {
    poly_.choose = [f = std::move(f)](const Json& obj, Context&) -> Subtype<T> { return f(obj); };
    return std::move(*this);
  }
  // Chooses the class by the value of one member, read as the cases' value
  // type (an enumeration by name or number, or a string compared exactly).
  template <class... Cases>
  Table Discriminator(std::string member, Cases... cases) && {
    using V = typename detail::FirstCaseValue<void, Cases...>::type;
    static_assert(!std::is_void_v<V>, "give at least one Case");
    std::vector<std::pair<V, Subtype<T>>> list;
    Subtype<T> fallback;
    auto add = [&]<class C>(const C& c) {
      if constexpr (requires { c.value; }) {
        static_assert(std::is_same_v<decltype(c.value), V>, "all cases need one value type");
        list.emplace_back(c.value, CaseSubtype(c));
        poly_.Add(list.back().second);
      } else {
        fallback = CaseSubtype(c);
        poly_.Add(fallback);
      }
    };
    (add(cases), ...);
    poly_.choose = [member = std::move(member), list = std::move(list), fallback](
                       const Json& obj, Context& ctx) -> Subtype<T> {
      const Json* tag = FindMember(obj, member);
      if (!tag || tag->is_null()) {
        if (fallback) return fallback;
        Context::Scope s(ctx, member);
        ctx.Fail("Required property '" + member + "' not found");
      }
      Context::Scope s(ctx, member);
      V v{};
      try {
        Codec<V>::Read(*tag, v, ctx);
      } catch (const JsonException&) {
        if (fallback) return fallback;
        throw;
      }
      for (const auto& [value, st] : list)
        if (value == v) return st;
      if (fallback) return fallback;
      ctx.Fail(tag->dump() + " names no subtype");
    };
    return std::move(*this);
  }

  const Tuple& members() const { return members_; }
  Tuple TakeMembers() && { return std::move(members_); }
  const detail::Poly<T>& poly() const { return poly_; }
  const std::function<void(T&)>& afterRead() const { return afterRead_; }
  bool HasCreate() const { return static_cast<bool>(create_); }

  T Make() const {
    if (create_) return create_();
    if constexpr (std::is_default_constructible_v<T>)
      return T{};
    else
      throw std::logic_error("no way to create " + detail::Demangle(typeid(T).name()));
  }

  void ReadMembers(const Json& j, T& obj, Context& ctx) const {
    const auto& items = j.get_ref<const Json::object_t&>();
    std::array<std::ptrdiff_t, Count> exact, anyCase;
    exact.fill(-1);
    anyCase.fill(-1);
    std::vector<const Json*> values;
    values.reserve(items.size());
    std::string lower;
    for (const auto& [key, value] : items) {
      const auto pos = static_cast<std::ptrdiff_t>(values.size());
      values.push_back(&value);
      if (auto it = exact_.find(key); it != exact_.end()) {
        exact[it->second] = pos;
      } else {
        lower = ToLowerAscii(key);
        if (auto lt = lower_.find(lower); lt != lower_.end()) anyCase[lt->second] = pos;
      }
    }
    std::array<std::pair<std::ptrdiff_t, std::size_t>, Count> order{};
    std::size_t present = 0;
    detail::ForEachIndex<Count>([&]<std::size_t I>() {
      const auto& d = std::get<I>(members_);
      const std::ptrdiff_t pos = exact[I] >= 0 ? exact[I] : anyCase[I];
      if (!d.readable) return;
      if (pos < 0) {
        if (d.presence != Presence::Optional) {
          Context::Scope s(ctx, d.name);
          ctx.Fail("Required property '" + d.name + "' not found");
        }
        return;
      }
      if (d.presence == Presence::Required && values[pos]->is_null()) {
        Context::Scope s(ctx, d.name);
        ctx.Fail("Required property '" + d.name + "' expects a non-null value");
      }
      order[present++] = {pos, I};
    });
    std::sort(order.begin(), order.begin() + present);
    static constexpr std::array<Reader, Count> readers = MakeReaders(std::make_index_sequence<Count>{});
    for (std::size_t k = 0; k < present; ++k)
      readers[order[k].second](*this, *values[order[k].first], obj, ctx);
    if (!ctx.fresh) return;
    detail::ForEachIndex<Count>([&]<std::size_t I>() {
      const auto& d = std::get<I>(members_);
      if (d.readable && d.fill && exact[I] < 0 && anyCase[I] < 0) {
        Context::Scope s(ctx, d.name);
        detail::Guard(ctx, [&] { d.ApplyFill(obj); });
      }
    });
  }

  Json WriteMembers(const T& obj, Context& ctx) const {
    Json j = Json::object();
    auto& out = j.get_ref<Json::object_t&>();
    out.reserve(Count);
    std::apply([&](const auto&... d) { (WriteOne(d, obj, out, ctx), ...); }, members_);
    return j;
  }

 private:
  using Reader = void (*)(const Table&, const Json&, T&, Context&);

  template <std::size_t I>
  static void ReadOne(const Table& t, const Json& v, T& obj, Context& ctx) {
    const auto& d = std::get<I>(t.members_);
    Context::Scope s(ctx, d.name);
    detail::Guard(ctx, [&] { d.Read(v, obj, ctx); });
  }
  template <std::size_t... I>
  static constexpr std::array<Reader, Count> MakeReaders(std::index_sequence<I...>) {
    return {&ReadOne<I>...};
  }

  template <class D>
  static void WriteOne(const D& d, const T& obj, Json::object_t& out, Context& ctx) {
    if (!d.writable) return;
    Context::Scope s(ctx, d.name);
    if (d.omitIf && d.omitIf(d.Current(obj))) return;
    Json v = detail::Guard(ctx, [&] { return d.Write(obj, ctx); });
    if (v.is_null()) {
      if (d.presence == Presence::Required)
        ctx.Fail("Cannot write a null value for required property '" + d.name + "'");
      if (d.omitWhenNull) return;
    }
    // Names are unique (checked when the table is built), so append directly.
    out.emplace_back(d.name, std::move(v));
  }

  template <class D, class V>
  static Subtype<T> CaseSubtype(const CaseT<D, V>&) {
    return SubtypeOf<D>{};
  }
  template <class D>
  static Subtype<T> CaseSubtype(const OtherwiseT<D>&) {
    return SubtypeOf<D>{};
  }

  void Index(const std::string& name, std::size_t i) {
    if (!exact_.emplace(name, i).second)
      throw std::logic_error("member '" + name + "' appears twice in the table of " +
                             detail::Demangle(typeid(T).name()));
    lower_.emplace(ToLowerAscii(name), i);  // the first of names alike in any case
  }

  Tuple members_;
  std::function<T()> create_;
  std::function<void(T&)> afterRead_;
  detail::Poly<T> poly_;
  std::map<std::string, std::size_t, std::less<>> exact_;
  std::map<std::string, std::size_t, std::less<>> lower_;
};

// The member table of T, built from table entries in writing order: field,
// property, computed and Inherit<Base>.
template <class T, class... Args>
auto members(Args&&... args) {
  auto tuple = std::tuple_cat(detail::AsTuple<T>(std::forward<Args>(args))...);
  return Table<T, decltype(tuple)>(std::move(tuple));
}

// A data member.
template <class Owner, class M, class... Opts>
  requires(!std::is_function_v<M>)
auto field(std::string name, M Owner::*ptr, const Opts&... opts) {
  detail::Field<Owner, M, typename detail::PickConverter<Opts...>::type> f;
  f.name = std::move(name);
  f.ptr = ptr;
  (detail::Apply(f, opts), ...);
  return f;
}

// A member read through a setter and written from a getter (computed
// members): get is a const member function or a callable taking the object,
// set a member function or a callable taking (object&, value).
template <class Get, class Set, class... Opts>
auto property(std::string name, Get get, Set set, const Opts&... opts) {
  using G = detail::GetterTraits<Get>;
  detail::Property<typename G::Class, typename G::Value, Get, Set, typename detail::PickConverter<Opts...>::type> p;
  p.name = std::move(name);
  p.get = get;
  p.set = set;
  (detail::Apply(p, opts), ...);
  return p;
}

// A member that is written from a getter and ignored when read.
template <class Get, class... Opts>
auto computed(std::string name, Get get, const Opts&... opts) {
  using G = detail::GetterTraits<Get>;
  detail::Property<typename G::Class, typename G::Value, Get, std::nullptr_t,
                   typename detail::PickConverter<Opts...>::type>
      p;
  p.name = std::move(name);
  p.get = get;
  p.set = nullptr;
  p.readable = false;
  (detail::Apply(p, opts), ...);
  return p;
}

// A subclass does not inherit its base's table: the table must be of T itself.
template <class T>
concept HasStaticMembers = requires {
  { T::JsonMembers() };
} && std::is_same_v<typename decltype(T::JsonMembers())::Class, T>;
template <class T>
concept HasAdlMembers = requires { JsonMembers(For<T>{}); };

template <class T>
struct Members {
  static auto table()
    requires HasStaticMembers<T>
  {
    return T::JsonMembers();
  }
  static auto table()
    requires(!HasStaticMembers<T> && HasAdlMembers<T>)
  {
    return JsonMembers(For<T>{});
  }
};

namespace detail {

// Built once per class, on first use.
template <class T>
const auto& TableOf() {
  static const auto table = Members<T>::table();
  return table;
}

template <class T>
T CreateFromTable() {
  return TableOf<T>().Make();
}

template <class T>
void ReadObject(const Json& j, T& obj, Context& ctx) {
  if (!j.is_object()) ctx.Fail(std::string("expected object, got ") + KindName(j));
  const auto& table = TableOf<T>();
  table.ReadMembers(j, obj, ctx);
  if (table.afterRead()) Guard(ctx, [&] { table.afterRead()(obj); });
}

template <class T>
Json WriteObject(const T& obj, Context& ctx) {
  return TableOf<T>().WriteMembers(obj, ctx);
}

template <class B, class D>
std::unique_ptr<B> ReadAs(const Json& j, Context& ctx) {
  std::unique_ptr<D> p;
  if constexpr (std::is_default_constructible_v<D>) {
    // Classes that cannot move (atomics, mutexes) are built in place.
    if constexpr (std::is_move_constructible_v<D>)
      if (TableOf<D>().HasCreate()) p = std::make_unique<D>(TableOf<D>().Make());
    if (!p) p = std::make_unique<D>();
  } else {
    p = std::make_unique<D>(TableOf<D>().Make());
  }
  ReadObject<D>(j, *p, ctx);
  return p;
}

template <class B, class D>
Json WriteAs(const B& b, Context& ctx) {
  return WriteObject<D>(static_cast<const D&>(b), ctx);
}

template <class T>
std::unique_ptr<T> ReadPointee(const Json& j, Context& ctx) {
  if constexpr (HasTable<T>) {
    if (!j.is_object()) ctx.Fail(std::string("expected object, got ") + KindName(j));
    const auto& table = TableOf<T>();
    if (table.poly().choose) {
      Subtype<T> st = Guard(ctx, [&] { return table.poly().choose(j, ctx); });
      if (!st) ctx.Fail("no subtype of " + Demangle(typeid(T).name()) + " matches this object");
      return st.read(j, ctx);
    }
    if constexpr (std::is_abstract_v<T>)
      ctx.Fail("cannot create the abstract " + Demangle(typeid(T).name()) + ": its table chooses no subtype");
    else
      return ReadAs<T, T>(j, ctx);
  } else {
    auto p = std::make_unique<T>();
    Codec<T>::Read(j, *p, ctx);
    return p;
  }
}

template <class T>
Json WritePointee(const T& obj, Context& ctx) {
  if constexpr (HasTable<T>) {
    if constexpr (std::is_polymorphic_v<T>) {
      const std::type_info& dynamic = typeid(obj);
      if (dynamic != typeid(T)) {
        for (const auto& st : TableOf<T>().poly().subtypes)
          if (st.type == std::type_index(dynamic)) return st.write(obj, ctx);
        ctx.Fail("the subtype " + Demangle(dynamic.name()) + " is not listed in the table of " +
                 Demangle(typeid(T).name()));
      }
    }
    return WriteObject(obj, ctx);
  } else {
    return Codec<T>::Write(obj, ctx);
  }
}

}  // namespace detail
}  // namespace engine::json
