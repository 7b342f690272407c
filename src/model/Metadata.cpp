/*
 * Walks the graph of worlds breadth first from the first one in the list, and derives the score
 * and bubble queries from that walk. An id table built from the whole list resolves destination
 * ids to worlds; a one-step lookup then gives the neighbours of a world, and the frontier loop
 * repeats it until nothing new turns up. The table must be built first, because it rejects null
 * worlds and the later steps dereference worlds without checking.
 */
#include "model/Metadata.h"

#include "model/ActionRule.h"
#include "model/Rule.h"

namespace model::Metadata {

WorldTable BuildWorldTable(const WorldList& worlds) {
  WorldTable table;
  for (const auto& world : worlds) {
    if (!world) throw WorldIndexException("The world list holds a null world");
    // emplace leaves the table unchanged and reports false when the id is already there, so the
    // second world with an id is the one that throws.
    if (!table.emplace(world->Id, world).second)
      throw WorldIndexException("Two worlds have the id \"" + world->Id + "\"");
  }
  return table;
}

// Ids are gathered as the tag names them, without checking that such a world exists; the caller
// resolves them.
StringSet GetTagToScenes(const Topic& tag) {
  StringSet ids;
  if (auto door = std::dynamic_pointer_cast<DoorDestinationScene>(tag.ToDestination))
    if (door->Scene && !door->Scene->empty()) ids.insert(*door->Scene);
  if (const auto* quiz = dynamic_cast<const ExerciseTag*>(&tag))
    for (const auto& answer : quiz->Answers)
      if (answer.ToWorld && !answer.ToWorld->empty()) ids.insert(*answer.ToWorld);
  if (tag.Rules)
    for (const auto& rule : *tag.Rules) {
      if (!rule || !rule->Actions) continue;
      for (const auto& action : *rule->Actions)
        if (auto change = std::dynamic_pointer_cast<ActionRuleChangeWorld>(action))
          if (change->Data && !change->Data->empty()) ids.insert(*change->Data);
    }
  return ids;
}

WorldSet GetReachableScenesFromWorld(const TopicWorld& world, const WorldTable& worlds) {
  WorldSet out;
  if (!world.Topics) return out;
  for (const auto& tag : *world.Topics) {
    if (!tag) continue;
    // An id missing from the table is skipped, so a dangling destination adds no world and raises
    // nothing.
    for (const auto& id : GetTagToScenes(*tag))
      if (auto it = worlds.find(id); it != worlds.end()) out.insert(it->second);
  }
  return out;
}

WorldSet GetReachableScenes(const Experience* experience, bool throwOnException) {
  WorldSet result;
  if (!experience || !experience->Worlds) return result;
  WorldTable table;
  try {
    table = BuildWorldTable(*experience->Worlds);
  } catch (const WorldIndexException&) {
    if (throwOnException) throw;
    return result;
  }
  // An empty list builds an empty table without an error, so it must be caught here before front()
  // is called.
  if (experience->Worlds->empty()) return result;

  // Breadth first; each world is expanded once.
  const auto& first = experience->Worlds->front();
  StringSet visited;
  result.insert(first);
  for (const auto& w : GetReachableScenesFromWorld(*first, table)) result.insert(w);
  visited.insert(first->Id);
  // The first world is in this frontier too, but its id is already visited, so the loop skips it.
  // With A leading to B, and B to A and C: the result starts as A, B; expanding B adds only C,
  // which forms the next frontier.
  std::vector<std::shared_ptr<TopicWorld>> frontier(result.begin(), result.end());
  while (!frontier.empty()) {
    std::vector<std::shared_ptr<TopicWorld>> next;
    for (const auto& world : frontier) {
      if (!visited.insert(world->Id)) continue;
      for (const auto& w : GetReachableScenesFromWorld(*world, table))
        if (result.insert(w)) next.push_back(w);
    }
    frontier = std::move(next);
  }
  return result;
}

std::int32_t GetMaxScore(const Experience* experience, bool throwOnException) {
  if (!experience || !experience->Worlds) return 0;
  std::int32_t score = 0;
  for (const auto& world : GetReachableScenes(experience, throwOnException)) {
    if (!world->Topics) continue;
    for (const auto& tag : *world->Topics)
      if (tag && tag->IsStarable) ++score;
  }
  return score;
}

TopicSet GetActionnableTags(const Experience* experience, bool throwOnException) {
  TopicSet tags;
  for (const auto& world : GetReachableScenes(experience, throwOnException)) {
    if (!world->Topics) continue;
    for (const auto& tag : *world->Topics)
      if (tag && tag->HasBubble) tags.insert(tag);
  }
  return tags;
}

}  // namespace model::Metadata
