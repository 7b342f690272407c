/*
 * Describes, per tag type and per scene type, which document fields can be edited. The base
 * classes answer false for each field, and a subtype overrides just the ones it turns on, so what
 * is not mentioned in a subtype is off. Callers get a config from one of the two For factories and
 * then either read a single field through its virtual method or, for tags, take the whole list
 * from Fields. The configs hold no state, so the answers depend on the type alone.
 */
#pragma once
// Which fields of a tag or a scene the editor's panels offer. Each read returns a new value:
// callers compare field names as texts, never the objects.
#include <memory>
#include <string>
#include <vector>

#include "model/Topic.h"
#include "model/TopicWorld.h"

namespace editor {

// Common root of the tag and scene configs. It declares no fields itself, since the two families
// are created and read separately.
class EditConfig {
 public:
  // One editable field; Name is the document field and also the patch operation's property.
  struct FieldConfig {
    // Not explicit on purpose of use: the methods below return a braced pair such as {"Media",
    // true}, which needs an implicit two-argument constructor.
    FieldConfig(std::string propertyName, bool isEditable) : Name(std::move(propertyName)), IsEditable(isEditable) {}
    // An override has to repeat the exact text of the base method, because nothing checks that the
    // two agree.
    std::string Name;
    bool IsEditable;
  };
  // The factories return configs through pointers to a base class, so deletion needs a virtual
  // destructor.
  virtual ~EditConfig() = default;
};

// Every option is offered by no type here; each type's config turns on its own.
class TagConfig : public EditConfig {
 public:
  // A new option needs a method here that answers false, an entry in Fields, and an override in
  // each type that offers it. Without the Fields entry it would be readable on its own but missing
  // from the list.
  virtual FieldConfig HasBubble() const { return {"HasBubble", false}; }
  virtual FieldConfig IsOpened() const { return {"IsOpened", false}; }
  virtual FieldConfig AnimateOnStart() const { return {"AnimateOnStart", false}; }
  virtual FieldConfig IsRotating() const { return {"IsRotating", false}; }
  virtual FieldConfig IsBordered() const { return {"IsBordered", false}; }
  virtual FieldConfig IsTransparent() const { return {"IsTransparent", false}; }
  virtual FieldConfig IsControlsHidden() const { return {"IsControlsHidden", false}; }
  virtual FieldConfig IsStarable() const { return {"IsStarable", false}; }
  virtual FieldConfig IsInvisible() const { return {"IsInvisible", false}; }
  // Turned on by QCMTagConfig alone.
  virtual FieldConfig CanRetry() const { return {"CanRetry", false}; }
  // Turned on by AudioTagConfig alone.
  virtual FieldConfig CanRevive() const { return {"CanRevive", false}; }
  virtual FieldConfig AmbientSound() const { return {"AmbientSound", false}; }
  virtual FieldConfig ShowOutputText() const { return {"ShowOutputText", false}; }
  virtual FieldConfig AllowAnalysis() const { return {"AllowAnalysis", false}; }
  virtual FieldConfig Media() const { return {"Media", false}; }

  // The fifteen fields in their order (HasBubble first, Media last).
  std::vector<FieldConfig> Fields() const;
  // The config of a tag type.
  static std::unique_ptr<TagConfig> For(model::Topic::TopicTypeEnum type);
};

// The four options of a door plus CanRevive and AmbientSound. Media stays off, so the panels are
// told that an audio tag's media is not an editable field.
class AudioTagConfig : public TagConfig {
 public:
  FieldConfig HasBubble() const override { return {"HasBubble", true}; }
  FieldConfig IsOpened() const override { return {"IsOpened", true}; }
  FieldConfig IsStarable() const override { return {"IsStarable", true}; }
  FieldConfig IsInvisible() const override { return {"IsInvisible", true}; }
  FieldConfig CanRevive() const override { return {"CanRevive", true}; }
  FieldConfig AmbientSound() const override { return {"AmbientSound", true}; }
};

// These four options (bubble, opened, starable, invisible) recur in most of the other types, which
// makes this a handy baseline for comparing them.
class DoorTagConfig : public TagConfig {
 public:
  FieldConfig HasBubble() const override { return {"HasBubble", true}; }
  FieldConfig IsOpened() const override { return {"IsOpened", true}; }
  FieldConfig IsStarable() const override { return {"IsStarable", true}; }
  FieldConfig IsInvisible() const override { return {"IsInvisible", true}; }
};

// The door's four options with border, transparency and Media added.
class Image2DTagConfig : public TagConfig {
 public:
  FieldConfig HasBubble() const override { return {"HasBubble", true}; }
  FieldConfig IsOpened() const override { return {"IsOpened", true}; }
  FieldConfig IsBordered() const override { return {"IsBordered", true}; }
  FieldConfig IsTransparent() const override { return {"IsTransparent", true}; }
  FieldConfig IsStarable() const override { return {"IsStarable", true}; }
  FieldConfig IsInvisible() const override { return {"IsInvisible", true}; }
  FieldConfig Media() const override { return {"Media", true}; }
};

// Differs from Image2DTagConfig in two fields: AmbientSound is on and Media is off.
class InfoTagConfig : public TagConfig {
 public:
  FieldConfig HasBubble() const override { return {"HasBubble", true}; }
  FieldConfig IsOpened() const override { return {"IsOpened", true}; }
  FieldConfig IsBordered() const override { return {"IsBordered", true}; }
  FieldConfig IsTransparent() const override { return {"IsTransparent", true}; }
  FieldConfig IsStarable() const override { return {"IsStarable", true}; }
  FieldConfig IsInvisible() const override { return {"IsInvisible", true}; }
  FieldConfig AmbientSound() const override { return {"AmbientSound", true}; }
};

// The door's options with AmbientSound and Media added; border and transparency stay off.
class MarkerTagConfig : public TagConfig {
 public:
  FieldConfig HasBubble() const override { return {"HasBubble", true}; }
  FieldConfig IsOpened() const override { return {"IsOpened", true}; }
  FieldConfig IsStarable() const override { return {"IsStarable", true}; }
  FieldConfig IsInvisible() const override { return {"IsInvisible", true}; }
  FieldConfig AmbientSound() const override { return {"AmbientSound", true}; }
  FieldConfig Media() const override { return {"Media", true}; }
};

// The one type that offers ShowOutputText and AllowAnalysis. Unlike the door it does not offer
// IsStarable, so that field reads false here.
class MicTagConfig : public TagConfig {
 public:
  FieldConfig HasBubble() const override { return {"HasBubble", true}; }
  FieldConfig IsOpened() const override { return {"IsOpened", true}; }
  FieldConfig IsControlsHidden() const override { return {"IsControlsHidden", true}; }
  FieldConfig IsInvisible() const override { return {"IsInvisible", true}; }
  FieldConfig ShowOutputText() const override { return {"ShowOutputText", true}; }
  FieldConfig AllowAnalysis() const override { return {"AllowAnalysis", true}; }
};

// The one type that offers AnimateOnStart and IsRotating, next to the door's four options and
// Media.
class Object3DTagConfig : public TagConfig {
 public:
  FieldConfig HasBubble() const override { return {"HasBubble", true}; }
  FieldConfig IsOpened() const override { return {"IsOpened", true}; }
  FieldConfig AnimateOnStart() const override { return {"AnimateOnStart", true}; }
  FieldConfig IsRotating() const override { return {"IsRotating", true}; }
  FieldConfig IsStarable() const override { return {"IsStarable", true}; }
  FieldConfig IsInvisible() const override { return {"IsInvisible", true}; }
  FieldConfig Media() const override { return {"Media", true}; }
};

// The same set as InfoTagConfig with CanRetry added.
class QCMTagConfig : public TagConfig {
 public:
  FieldConfig HasBubble() const override { return {"HasBubble", true}; }
  FieldConfig IsOpened() const override { return {"IsOpened", true}; }
  FieldConfig IsBordered() const override { return {"IsBordered", true}; }
  FieldConfig IsTransparent() const override { return {"IsTransparent", true}; }
  FieldConfig IsStarable() const override { return {"IsStarable", true}; }
  FieldConfig IsInvisible() const override { return {"IsInvisible", true}; }
  FieldConfig CanRetry() const override { return {"CanRetry", true}; }
  FieldConfig AmbientSound() const override { return {"AmbientSound", true}; }
};

// The widest set, nine of the fifteen fields: that of Video2DTagConfig with AmbientSound added.
class Slides2DTagConfig : public TagConfig {
 public:
  FieldConfig HasBubble() const override { return {"HasBubble", true}; }
  FieldConfig IsOpened() const override { return {"IsOpened", true}; }
  FieldConfig IsBordered() const override { return {"IsBordered", true}; }
  FieldConfig IsTransparent() const override { return {"IsTransparent", true}; }
  FieldConfig IsControlsHidden() const override { return {"IsControlsHidden", true}; }
  FieldConfig IsStarable() const override { return {"IsStarable", true}; }
  FieldConfig IsInvisible() const override { return {"IsInvisible", true}; }
  FieldConfig AmbientSound() const override { return {"AmbientSound", true}; }
  FieldConfig Media() const override { return {"Media", true}; }
};

// The smallest set that is not empty. IsInvisible is left out, so such a tag cannot be made
// invisible through a field this config offers.
class SpecialTagConfig : public TagConfig {
 public:
  FieldConfig HasBubble() const override { return {"HasBubble", true}; }
  FieldConfig IsOpened() const override { return {"IsOpened", true}; }
  FieldConfig IsStarable() const override { return {"IsStarable", true}; }
};

// A text tag has nothing for the panels to toggle.
class TextTagConfig : public TagConfig {};

// The set of Image2DTagConfig with IsControlsHidden added. AmbientSound stays off, which is the
// one difference from the slides.
class Video2DTagConfig : public TagConfig {
 public:
  FieldConfig HasBubble() const override { return {"HasBubble", true}; }
  FieldConfig IsOpened() const override { return {"IsOpened", true}; }
  FieldConfig IsBordered() const override { return {"IsBordered", true}; }
  FieldConfig IsTransparent() const override { return {"IsTransparent", true}; }
  FieldConfig IsControlsHidden() const override { return {"IsControlsHidden", true}; }
  FieldConfig IsStarable() const override { return {"IsStarable", true}; }
  FieldConfig IsInvisible() const override { return {"IsInvisible", true}; }
  FieldConfig Media() const override { return {"Media", true}; }
};

// Whether a scene's media can be chosen.
class SceneConfig : public EditConfig {
 public:
  // The single scene option. There is no list method for scenes as there is for tags, so callers
  // read this one directly.
  virtual FieldConfig Media() const { return {"Media", false}; }
  // The config of a scene type.
  static std::unique_ptr<SceneConfig> For(model::TopicWorld::WorldTypeEnum type);
};

// Its media can be chosen, which is the case for both 360 types.
class Pic360SceneConfig : public SceneConfig {
 public:
  FieldConfig Media() const override { return {"Media", true}; }
};

class Vid360SceneConfig : public SceneConfig {
 public:
  FieldConfig Media() const override { return {"Media", true}; }
};

// Inherits the false answer for Media, so a void scene offers no media choice.
class VoidSceneConfig : public SceneConfig {};

}  // namespace editor
