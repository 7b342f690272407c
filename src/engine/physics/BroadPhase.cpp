/*
 * Narrows scene queries to a few candidate colliders through a bounding tree held in one
 * function-local static state. Joining and leaving edit the item list and flag a rebuild; the work
 * itself waits until the next query, which first syncs the cached bounds, then rebuilds or refits,
 * then walks the tree. Items stay sorted by a sequence number, tree leaves refer to them by index,
 * and found indices are sorted to restore that order. Indices shift whenever an item is inserted
 * or erased, so the tree must not be read before the pending rebuild has run.
 */
#include "engine/physics/BroadPhase.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"

namespace engine {

namespace {

constexpr int kLeafSize = 4;
constexpr int kRefitsBeforeRebuild = 256;

struct Item {
  Collider* collider;
  uint64_t sequence;
  Matrix4x4 matrix;
  Collider::ShapeKey shape;
  Bounds bounds;
};

// Nodes link by index rather than pointer because the vector may reallocate while the tree grows.
struct Node {
  Bounds bounds;
  int left = -1, right = -1;  // children; -1 for a leaf
  int first = 0, count = 0;   // leaf: range of order
};

struct State {
  std::vector<Item> items;
  std::vector<int> order;  // item indices, grouped by leaf
  std::vector<Node> nodes;
  // Outlives an item's removal, so a collider that is disabled and enabled again returns to its
  // old place.
  std::unordered_map<const Collider*, uint64_t> sequences;
  uint64_t nextSequence = 1;
  bool rebuild = true;
  int refits = 0;
  uint64_t builds = 0;
};

State& S() {
  static State s;
  return s;
}

// Exact comparison on purpose: any change, however small, must refresh the cached bounds. A NaN
// compares unequal to itself and so causes a refresh at each sync.
bool SameShape(const Collider::ShapeKey& a, const Collider::ShapeKey& b) {
  return a.a.x == b.a.x && a.a.y == b.a.y && a.a.z == b.a.z && a.b.x == b.b.x && a.b.y == b.b.y && a.b.z == b.b.z &&
         a.f == b.f && a.p == b.p && a.version == b.version;
}

Bounds Union(const Bounds& a, const Bounds& b) {
  Bounds u = a;
  u.Encapsulate(b);
  return u;
}

// Builds the subtree over order[first, first + count) and returns its node index; count must be at
// least 1. The node's slot is reserved before recursing, which puts the root at index 0, and
// filled by index afterwards because the children's push_back may move the array.
int Build(State& s, int first, int count) {
  int index = static_cast<int>(s.nodes.size());
  s.nodes.push_back({});
  Bounds box = s.items[static_cast<size_t>(s.order[static_cast<size_t>(first)])].bounds;
  for (int i = 1; i < count; ++i) box.Encapsulate(s.items[static_cast<size_t>(s.order[static_cast<size_t>(first + i)])].bounds);
  if (count <= kLeafSize) {
    s.nodes[static_cast<size_t>(index)] = {box, -1, -1, first, count};
    return index;
  }
  Vector3 size = box.size();
  int axis = size.x >= size.y && size.x >= size.z ? 0 : (size.y >= size.z ? 1 : 2);
  // Splits at the median along the longest axis, so both halves are non-empty even when all
  // centers coincide. Ten items become 5 and 5, then each 5 becomes leaves of 2 and 3.
  auto begin = s.order.begin() + first, mid = begin + count / 2, end = begin + count;
  std::nth_element(begin, mid, end, [&](int a, int b) {
    return s.items[static_cast<size_t>(a)].bounds.center[axis] < s.items[static_cast<size_t>(b)].bounds.center[axis];
  });
  int left = Build(s, first, count / 2);
  int right = Build(s, first + count / 2, count - count / 2);
  s.nodes[static_cast<size_t>(index)] = {box, left, right, 0, 0};
  return index;
}

// Recomputes boxes from the leaves up while keeping the grouping, so it costs less than a build,
// but boxes grow looser as grouped items drift apart.
Bounds Refit(State& s, int node) {
  Node& n = s.nodes[static_cast<size_t>(node)];
  if (n.left < 0) {
    Bounds box = s.items[static_cast<size_t>(s.order[static_cast<size_t>(n.first)])].bounds;
    for (int i = 1; i < n.count; ++i) box.Encapsulate(s.items[static_cast<size_t>(s.order[static_cast<size_t>(n.first + i)])].bounds);
    n.bounds = box;
  } else {
    Bounds l = Refit(s, n.left), r = Refit(s, n.right);
    s.nodes[static_cast<size_t>(node)].bounds = Union(l, r);
  }
  return s.nodes[static_cast<size_t>(node)].bounds;
}

// Brings cached bounds up to date with transforms and shapes, then the tree.
void Sync(State& s) {
  bool moved = false;
  // Cached bounds must be current before the tree step below, since Build and Refit read them
  // instead of asking the colliders.
  for (Item& it : s.items) {
    const Matrix4x4& m = it.collider->transform().localToWorldMatrix();
    Collider::ShapeKey shape = it.collider->shapeKey();
    // The bytewise matrix comparison can report a change between 0 and -0, which merely costs a
    // recomputation.
    if (std::memcmp(&m, &it.matrix, sizeof(Matrix4x4)) != 0 || !SameShape(shape, it.shape)) {
      it.matrix = m;
      it.shape = shape;
      it.bounds = it.collider->bounds();
      moved = true;
    }
  }
  if (s.items.empty()) {
    s.nodes.clear();
    s.order.clear();
    s.rebuild = false;
    return;
  }
  // Counts syncs in which something moved, not moved colliders; the 257th since the last build
  // rebuilds instead of refitting.
  if (moved && !s.rebuild && ++s.refits > kRefitsBeforeRebuild) s.rebuild = true;
  if (s.rebuild) {
    s.order.resize(s.items.size());
    for (size_t i = 0; i < s.items.size(); ++i) s.order[i] = static_cast<int>(i);
    s.nodes.clear();
    s.nodes.reserve(s.items.size() * 2 / kLeafSize + 2);
    Build(s, 0, static_cast<int>(s.items.size()));
    s.rebuild = false;
    s.refits = 0;
    ++s.builds;
  } else if (moved) {
    Refit(s, 0);
  }
}

template <typename Hit>
void Query(State& s, Hit hit, std::vector<Collider*>& out) {
  out.clear();
  Sync(s);
  if (s.nodes.empty()) return;
  thread_local std::vector<int> found;
  found.clear();
  // Each inner node popped pushes two, a net gain of one per level. Halving keeps a million items
  // to about 18 levels, far below 128 entries.
  int stack[128];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& n = s.nodes[static_cast<size_t>(stack[--top])];
    if (!hit(n.bounds)) continue;
    if (n.left < 0) {
      for (int i = 0; i < n.count; ++i) {
        int item = s.order[static_cast<size_t>(n.first + i)];
        if (hit(s.items[static_cast<size_t>(item)].bounds)) found.push_back(item);
      }
    } else if (top + 2 <= 128) {
      stack[top++] = n.left;
      stack[top++] = n.right;
    }
  }
  // Items are kept in join order: index order is that order.
  std::sort(found.begin(), found.end());
  for (int i : found) out.push_back(s.items[static_cast<size_t>(i)].collider);
}

}  // namespace

namespace BroadPhase {

void Add(Collider& c) {
  State& s = S();
  for (const Item& it : s.items)
    if (it.collider == &c) return;
  // try_emplace leaves an existing sequence alone; a first-time collider gets the next number.
  auto [seq, fresh] = s.sequences.try_emplace(&c, 0);
  if (fresh) seq->second = s.nextSequence++;
  Item item{&c, seq->second, c.transform().localToWorldMatrix(), c.shapeKey(), c.bounds()};
  // Inserting by sequence keeps items sorted, which Query relies on when it sorts plain indices.
  auto at = std::upper_bound(s.items.begin(), s.items.end(), item.sequence,
                             [](uint64_t q, const Item& e) { return q < e.sequence; });
  s.items.insert(at, item);
  s.rebuild = true;
}

void Remove(const Collider& c) {
  State& s = S();
  if (std::erase_if(s.items, [&](const Item& it) { return it.collider == &c; })) s.rebuild = true;
}

// Dropping the sequence matters because a later collider allocated at the same address would
// otherwise inherit this one's place.
void Forget(const Collider& c) {
  Remove(c);
  S().sequences.erase(&c);
}

void QueryRay(const Ray& ray, float maxDistance, std::vector<Collider*>& out) {
  Query(
      S(),
      [&](const Bounds& b) {
        float entry = 0;
        return b.IntersectRay(ray, entry) && entry <= maxDistance;
      },
      out);
}

void QueryBounds(const Bounds& box, std::vector<Collider*>& out) {
  Query(S(), [&](const Bounds& b) { return b.Intersects(box); }, out);
}

size_t size() { return S().items.size(); }
uint64_t buildCount() { return S().builds; }

}  // namespace BroadPhase

}  // namespace engine
