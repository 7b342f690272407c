#pragma once
// Queries over the experience graph: worlds are the nodes; a world leads to
// every world that one of its tags names as a destination (a door to a
// scene, a quiz answer, a change-world action of any rule). Nothing is
// cached: each query reads the document anew.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "model/Experience.h"
#include "model/StringSet.h"

namespace model {

using WorldSet = IdSet<TopicWorld>;
using TopicSet = IdSet<Topic>;
using WorldTable = std::unordered_map<std::string, std::shared_ptr<TopicWorld>>;

// The world list cannot be indexed by id.
class WorldIndexException : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

namespace Metadata {

// Worlds reachable from the first world, the first world included, in the
// order they are found. A world list that cannot be indexed by id (a repeated
// id, a null world) gives the empty set, or WorldIndexException when
// throwOnException is true.
WorldSet GetReachableScenes(const Experience* experience, bool throwOnException);
// The worlds a world's tags lead to in one step.
WorldSet GetReachableScenesFromWorld(const TopicWorld& world, const WorldTable& worlds);
// The world ids a tag leads to.
StringSet GetTagToScenes(const Topic& tag);
// The starable tags of the reachable worlds.
std::int32_t GetMaxScore(const Experience* experience, bool throwOnException);
// The tags with a bubble of the reachable worlds.
TopicSet GetActionnableTags(const Experience* experience, bool throwOnException);
// The id table of the whole list; WorldIndexException when it cannot be built.
WorldTable BuildWorldTable(const WorldList& worlds);

}  // namespace Metadata
}  // namespace model
