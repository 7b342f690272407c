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
#include <cstdint>
#include <functional>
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

// What reading and writing need to know of a table's members, whatever
// their types: names, presence, options, and the lookup of an object's keys.
// The loops over the members, their scopes in the path and the error paths
// are compiled once, here, rather than once per class and member.
class MemberIndex {
 public:
  // False when the name is in the table already.
  bool Add(const std::string& name, Presence presence, bool readable, bool writable, bool omitWhenNull, bool hasFill);

  // One member read from value; one member given its fill default; one
  // member written into out (false: left out).
  using ReadFn = void (*)(const void* table, std::size_t member, const Json& value, void* obj, Context& ctx);
  using FillFn = void (*)(const void* table, std::size_t member, void* obj, Context& ctx);
  using WriteFn = bool (*)(const void* table, std::size_t member, const void* obj, Json& out, Context& ctx);

  // Matches each key of object j to a member (exact name, then any case),
  // fails for required members that are absent or null, reads the present
  // members in document order, then, while ctx.fresh, fills the absent ones
  // that have a fill default.
  void Read(const Json& j, Context& ctx, const void* table, void* obj, ReadFn read, FillFn fill) const;
  // Every writable member in table order; nulls are written unless the
  // member omits them, and refused for required members.
  Json Write(Context& ctx, const void* table, const void* obj, WriteFn write) const;

 private:
  struct Member {
    std::string name;
    std::string lower;
    Presence presence;
    bool readable;
    bool writable;
    bool omitWhenNull;
    bool hasFill;
  };
  // The member of the key and whether the name matched exactly; -1 when none.
  std::ptrdiff_t Find(std::string_view key, std::size_t hint, bool& exact) const;

  std::vector<Member> members_;
  std::vector<std::uint32_t> byName_;   // member indices sorted by name
  std::vector<std::uint32_t> byLower_;  // by lower-case name, the first member first among equals
};

}  // namespace detail

template <class T, class Tuple>
class Table {
 public:
  using Class = T;
  static constexpr std::size_t Count = std::tuple_size_v<Tuple>;

  explicit Table(Tuple m) : members_(std::move(m)) {
    std::apply([&](const auto&... d) { (Index(d), ...); }, members_);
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
        detail::KeepDocument keep(ctx);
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

  void ReadMembers(const Json& j, T& obj, Context& ctx) const { index_.Read(j, ctx, this, &obj, &ReadAt, &FillAt); }

  Json WriteMembers(const T& obj, Context& ctx) const { return index_.Write(ctx, this, &obj, &WriteAt); }

 private:
  // One function per member, indexed by the member's place in the table;
  // the loops around them, the member scopes and the error paths are
  // MemberIndex's, compiled once.
  using Reader = void (*)(const Table&, const Json&, T&, Context&);
  using Filler = void (*)(const Table&, T&, Context&);
  using Writer = bool (*)(const Table&, const T&, Json&, Context&);

  template <std::size_t I>
  static void ReadOne(const Table& t, const Json& v, T& obj, Context& ctx) {
    std::get<I>(t.members_).Read(v, obj, ctx);
  }
  template <std::size_t I>
  static void FillOne(const Table& t, T& obj, Context&) {
    const auto& d = std::get<I>(t.members_);
    if (d.fill) d.ApplyFill(obj);
  }
  // False when the member is left out (OmitWhenEqual).
  template <std::size_t I>
  static bool WriteOne(const Table& t, const T& obj, Json& out, Context& ctx) {
    const auto& d = std::get<I>(t.members_);
    if (d.omitIf && d.omitIf(d.Current(obj))) return false;
    out = d.Write(obj, ctx);
    return true;
  }
  template <std::size_t... I>
  static constexpr std::array<Reader, Count> MakeReaders(std::index_sequence<I...>) {
    return {&ReadOne<I>...};
  }
  template <std::size_t... I>
  static constexpr std::array<Filler, Count> MakeFillers(std::index_sequence<I...>) {
    return {&FillOne<I>...};
  }
  template <std::size_t... I>
  static constexpr std::array<Writer, Count> MakeWriters(std::index_sequence<I...>) {
    return {&WriteOne<I>...};
  }
  static void ReadAt(const void* t, std::size_t i, const Json& v, void* obj, Context& ctx) {
    static constexpr std::array<Reader, Count> readers = MakeReaders(std::make_index_sequence<Count>{});
    readers[i](*static_cast<const Table*>(t), v, *static_cast<T*>(obj), ctx);
  }
  static void FillAt(const void* t, std::size_t i, void* obj, Context& ctx) {
    static constexpr std::array<Filler, Count> fillers = MakeFillers(std::make_index_sequence<Count>{});
    fillers[i](*static_cast<const Table*>(t), *static_cast<T*>(obj), ctx);
  }
  static bool WriteAt(const void* t, std::size_t i, const void* obj, Json& out, Context& ctx) {
    static constexpr std::array<Writer, Count> writers = MakeWriters(std::make_index_sequence<Count>{});
    return writers[i](*static_cast<const Table*>(t), *static_cast<const T*>(obj), out, ctx);
  }

  template <class D, class V>
  static Subtype<T> CaseSubtype(const CaseT<D, V>&) {
    return SubtypeOf<D>{};
  }
  template <class D>
  static Subtype<T> CaseSubtype(const OtherwiseT<D>&) {
    return SubtypeOf<D>{};
  }

  template <class D>
  void Index(const D& d) {
    if (!index_.Add(d.name, d.presence, d.readable, d.writable, d.omitWhenNull, d.fill.has_value()))
      throw std::logic_error("member '" + d.name + "' appears twice in the table of " +
                             detail::Demangle(typeid(T).name()));
  }

  Tuple members_;
  std::function<T()> create_;
  std::function<void(T&)> afterRead_;
  detail::Poly<T> poly_;
  detail::MemberIndex index_;
};

// The member table of T, built from table entries in writing order: field,
// property, computed and Inherit<Base>.
namespace detail {
template <class A>
struct IsInherit : std::false_type {};
template <class B>
struct IsInherit<InheritT<B>> : std::true_type {};

// The members in one tuple. std::tuple_cat of one tuple per member costs the
// compiler time quadratic in the number of members, so the usual shapes (the
// base's members first, or no base) are put together directly.
template <class T, class... Args>
auto MemberTuple(Args&&... args) {
  if constexpr ((!IsInherit<std::decay_t<Args>>::value && ...)) {
    static_assert((std::is_base_of_v<typename std::decay_t<Args>::Class, T> && ...),
                  "a member of another class is in this table");
    return std::make_tuple(std::forward<Args>(args)...);
  } else {
    return std::tuple_cat(AsTuple<T>(std::forward<Args>(args))...);
  }
}
template <class T, class B, class... Args>
  requires((!IsInherit<std::decay_t<Args>>::value && ...))
auto MemberTuple(InheritT<B> base, Args&&... args) {
  return std::tuple_cat(AsTuple<T>(base), MemberTuple<T>(std::forward<Args>(args)...));
}
}  // namespace detail

template <class T, class... Args>
auto members(Args&&... args) {
  auto tuple = detail::MemberTuple<T>(std::forward<Args>(args)...);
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

// Compiling a class's codec once. A class family whose tables are large and
// read from many sources lists its classes once, in the header that defines
// the tables, with KEYWORD `extern`, so that sources reading them only call
// the codec; one source per family repeats the list with KEYWORD empty and
// compiles it there. Use them at global scope.
//   ENGINE_JSON_CODEC(KEYWORD, T)            reading and writing T, in place or through a pointer
//   ENGINE_JSON_CODEC_CREATE(KEYWORD, T)     creating a T to read into (T not abstract)
//   ENGINE_JSON_CODEC_SUBTYPE(KEYWORD, B, T) reading and writing T through a pointer to B, for each
//                                            subtype<T> that B's table lists (B itself included)
#define ENGINE_JSON_CODEC(KEYWORD, T)                                                                 \
  KEYWORD template void engine::json::detail::ReadObject<T>(const engine::json::Json&, T&,          \
                                                            engine::json::Context&);                \
  KEYWORD template engine::json::Json engine::json::detail::WriteObject<T>(const T&,                \
                                                                           engine::json::Context&); \
  KEYWORD template std::unique_ptr<T> engine::json::detail::ReadPointee<T>(const engine::json::Json&, \
                                                                           engine::json::Context&); \
  KEYWORD template engine::json::Json engine::json::detail::WritePointee<T>(const T&,               \
                                                                            engine::json::Context&);
#define ENGINE_JSON_CODEC_CREATE(KEYWORD, T) KEYWORD template T engine::json::detail::CreateFromTable<T>();
#define ENGINE_JSON_CODEC_SUBTYPE(KEYWORD, B, T)                                                     \
  KEYWORD template std::unique_ptr<B> engine::json::detail::ReadAs<B, T>(const engine::json::Json&, \
                                                                         engine::json::Context&);   \
  KEYWORD template engine::json::Json engine::json::detail::WriteAs<B, T>(const B&, engine::json::Context&);
