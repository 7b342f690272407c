/*
 * The document's classes each get a table of members from a JsonMembers template, and engine::json
 * uses that one table for both reading and writing. A base class's table may also pick the class
 * to create from the object, by Choose or Discriminator; the chosen class's table then pulls the
 * base's members back in through Inherit. AfterRead steps come last, for values that depend on
 * members already read. The type lists at the end become extern declarations here and
 * instantiations in the family sources, so a new subtype needs a table, a place in its base's
 * table and entries in a list.
 */
#pragma once
// The JSON form of the experience document and of the editor's records:
// include this header to read or write them with engine::json.
//
//   auto doc = engine::json::Read<model::ExperienceEssentials>(text);
//   std::string out = engine::json::Write(doc);
//
// Members are matched by exact name, then in any letter case; absent members
// keep the constructed value or take their fill default; every member is
// written, nulls included, unless the table says otherwise. Subtypes are
// chosen from the object read: tags by "Type", resources by "type", door
// destinations by "Type", tag styles by the presence of "Panel", rules by
// "Type", actions by "ActionRuleType" then "Type", patch operations by "Type".
#include <memory>
#include <string>
#include <vector>

#include "engine/json/Json.h"
#include "model/ActionRule.h"
#include "model/AnimationConfiguration.h"
#include "model/DoorDestination.h"
#include "model/Experience.h"
#include "model/ExperienceEssentials.h"
#include "model/PatchRequest.h"
#include "model/Resource.h"
#include "model/ResourceManifest.h"
#include "model/Rule.h"
#include "model/RuleGesture.h"
#include "model/RuleMatchKeyWords.h"
#include "model/RulesLogic.h"
#include "model/TagStyle.h"
#include "model/Topic.h"
#include "model/TopicWorld.h"

// A rule element must be an object: null does not read as an absent rule.
template <>
struct engine::json::Codec<std::shared_ptr<model::Rule>> {
  // This specialization has to be declared before the tables below: once a table made the compiler
  // use the general codec for a shared_ptr to Rule, specializing it afterwards would be
  // ill-formed.
  static void Read(const Json& j, std::shared_ptr<model::Rule>& v, Context& ctx);
  static Json Write(const std::shared_ptr<model::Rule>& v, Context& ctx);
};

// Tag ids: distinct, in first-seen order.
template <>
struct engine::json::Codec<model::StringSet> : engine::json::detail::SequenceCodec<model::StringSet> {};

namespace model {

namespace json = engine::json;

// Enumerations: written by name, read by name or number.
ENGINE_JSON_ENUM(FontsEnum, ShareTechRegular, Raleway, RalewaySemiBold, OpenSansLight, OpenSansRegular,
                 OpenSansSemiBold, BungeeRegular, LatoBold, LatoRegular, MontserratBold, MontserratRegular,
                 MuktaMalarSemiBold, NunitoRegular, OpenSansCondensedBold, MonotonRegular, RobotoMonoRegular, Monoid,
                 dejavu, karla, spartan, FranklinGothicBook)
ENGINE_JSON_ENUM(IconSetsEnum, Morvel, Generic, GenericIO, CoinsIO, Cross)
ENGINE_JSON_ENUM(AnimationConfiguration::LoopMode, Once, Repeat, PingPong)
ENGINE_JSON_ENUM(DoorDestination::DoorType, Scene, Experience, Url)
ENGINE_JSON_ENUM(Topic::TopicTypeEnum, Door, Info, Image2D, Video2D, Slides2D, Object3D, QCM, Mic, Audio, Text,
                 Marker, Special)
ENGINE_JSON_ENUM(Topic::MicModeEnum, RecordReplay, ListenRecognize)
ENGINE_JSON_ENUM(Topic::TimeBasisEnum, RealTime, VideoTime)
ENGINE_JSON_ENUM(Topic::KindEnum, Timer, Score)
ENGINE_JSON_ENUM(Topic::Interaction3DObjectEnum, None, Grab, Move)
ENGINE_JSON_ENUM(Topic::TextAlignEnum, Center, Left, Right)
ENGINE_JSON_ENUM(Topic::TopicContentFormatEnum, TextOnly, ImageTop, ImageLeft, ImageRight, ImageBottom)
ENGINE_JSON_ENUM(TopicWorld::WorldTypeEnum, Void, Pic360, Video360)
ENGINE_JSON_ENUM(Experience::LaunchModeEnum, Smartload, Stream, Preload, Distributed)
ENGINE_JSON_ENUM(Experience::PlaybackModeEnum, Preload, Smartload, Stream)
ENGINE_JSON_ENUM(Experience::DeliveryModeEnum, Server, CDN)
ENGINE_JSON_ENUM(Experience::TransitionTypeEnum, None, Fade, Zoom)
ENGINE_JSON_ENUM(Experience::RegistrationModeEnum, None, Email, Name, EmailName, UserList, CompanyName)
ENGINE_JSON_ENUM(ResourceType, Pic2D, Pic360, Slideshow, Sound, Video2D, Video360, Object3D, Gesture, ExperienceScene)
ENGINE_JSON_ENUM(ResourceSubType, Obj, Collada, Glb, Jpg, Png, Gif, Fbx)
ENGINE_JSON_ENUM(ProcessingStatus, EncodeRequested, Encoding, Processing, Ready, Error, DeleteRequested, Stitching,
                 StitchingRequested)
ENGINE_JSON_ENUM(Gender, Male, Female)
ENGINE_JSON_ENUM(ResourceElement, Main, Fallback, Thumbnail, Timeline, Secondary, Preview)
ENGINE_JSON_ENUM(Quality, HQ, SD)
ENGINE_JSON_ENUM(Target::TargetTypeEnum, Experience, World, Topic)
ENGINE_JSON_ENUM(PatchOperation::PatchOperationType, Replace, Add, Remove)

// The media groups: an object whose member names are the group names, in
// document order; a group may be null.
struct ResourceGroupsConverter {
  // The table of ResourceManifest names this converter for its "resources" member, so the groups
  // go through these two functions instead of a table of their own. That is also why
  // ResourceGroups has no entry in the media type list.
  static void Read(const json::Json& j, ResourceGroups& groups, json::Context& ctx);
  static json::Json Write(const ResourceGroups& groups, json::Context& ctx);
};

namespace detail {
// Makes a table's body depend on its template parameter, so that it is
// compiled only where the class is read or written.
template <class Self, class T>
struct Lazy {
  using type = T;
};

// The string value of a member (exact name, then any case), or nothing.
inline const std::string* StringMember(const json::Json& obj, std::string_view name) {
  // A missing member and one that holds a number, a null or an object all give nullptr, so callers
  // need a single test. The result points at the text inside obj, not at a copy, and must not be
  // used after obj is gone; the Choose functions below use it only while they hold obj.
  const json::Json* m = json::FindMember(obj, name);
  return m && m->is_string() ? &m->get_ref<const std::string&>() : nullptr;
}
}  // namespace detail

// ---- styles

template <class Self>
auto FontStyle::JsonMembers() {
  using Me = typename detail::Lazy<Self, FontStyle>::type;
  using namespace engine::json;
  // Me is FontStyle whatever Self is; Self only delays compilation. In each field the text is the
  // key in the document and the pointer is the member it belongs to, so a C++ member can be
  // renamed by changing the pointer alone, while changing the text changes the format. The tables
  // below work the same way.
  return members<Me>(field("FontSize", &Me::FontSize), field("FontFamily", &Me::FontFamily));
}
template <class Self>
auto TextStyle::JsonMembers() {
  using Me = typename detail::Lazy<Self, TextStyle>::type;
  using namespace engine::json;
  return members<Me>(field("TextColor", &Me::TextColor), field("Font", &Me::Font));
}
// Inherit adds the entries of TextStyle to this table, so a caption is one flat object with
// TextColor, Font and BackgroundColor, not an object with a text style nested in it. A key added
// to TextStyle appears in captions too.
template <class Self>
auto CaptionStyle::JsonMembers() {
  using Me = typename detail::Lazy<Self, CaptionStyle>::type;
  using namespace engine::json;
  return members<Me>(Inherit<TextStyle>, field("BackgroundColor", &Me::BackgroundColor));
}
// BackgroundColor is listed here in its own right: this table inherits nothing, so a change to the
// key in CaptionStyle does not reach panels.
template <class Self>
auto PanelStyle::JsonMembers() {
  using Me = typename detail::Lazy<Self, PanelStyle>::type;
  using namespace engine::json;
  return members<Me>(field("Title", &Me::Title), field("Text", &Me::Text),
                             field("BackgroundColor", &Me::BackgroundColor));
}
template <class Self>
auto IconStyle::JsonMembers() {
  using Me = typename detail::Lazy<Self, IconStyle>::type;
  using namespace engine::json;
  return members<Me>(field("IconSet", &Me::IconSet),
                            field("IconInnerColor", &Me::IconInnerColor),
                            field("IconOuterColor", &Me::IconOuterColor));
}
template <class Self>
auto BubbleStyle::JsonMembers() {
  using Me = typename detail::Lazy<Self, BubbleStyle>::type;
  using namespace engine::json;
  return members<Me>(field("Icon", &Me::Icon));
}
template <class Self>
auto CursorStyle::JsonMembers() {
  using Me = typename detail::Lazy<Self, CursorStyle>::type;
  using namespace engine::json;
  return members<Me>(field("Color", &Me::Color));
}
template <class Self>
auto ExperienceStyle::JsonMembers() {
  using Me = typename detail::Lazy<Self, ExperienceStyle>::type;
  using namespace engine::json;
  return members<Me>(field("Cursor", &Me::Cursor), field("Bubble", &Me::Bubble));
}
// TagStyle is in its own Subtypes list because it is a concrete class as well as the base, and
// Choose returns it for a plain style.
template <class Self>
auto TagStyle::JsonMembers() {
  using Me = typename detail::Lazy<Self, TagStyle>::type;
  using namespace engine::json;
  return members<Me>(field("Caption", &Me::Caption), field("Bubble", &Me::Bubble))
      .Subtypes(subtype<TagStyle>, subtype<PanelTagStyle>)
      .Choose([](const Json& obj) -> Subtype<Me> {
        // The key decides, not its value. As null members are written too, a PanelTagStyle whose
        // Panel is null still writes the key, and the text reads back as a PanelTagStyle instead
        // of falling to the base class.
        if (FindMember(obj, "Panel")) return subtype<PanelTagStyle>;
        return subtype<TagStyle>;
      });
}
// Panel is both data and the mark by which TagStyle's Choose recognises this class. If the key is
// renamed here, the text in that test must change with it, or written panel styles would read back
// as plain ones.
template <class Self>
auto PanelTagStyle::JsonMembers() {
  using Me = typename detail::Lazy<Self, PanelTagStyle>::type;
  using namespace engine::json;
  return members<Me>(Inherit<TagStyle>, field("Panel", &Me::Panel));
}

// ---- animation configurations

template <class Self>
auto AnimationConfiguration::JsonMembers() {
  using Me = typename detail::Lazy<Self, AnimationConfiguration>::type;
  using namespace engine::json;
  using A = Me;
  // With all four marked Required, an object that lacks one of them, say Repetitions, is not
  // completed from the constructed values as an ordinary field would be.
  return members<A>(field("Clip", &A::Clip, Required), field("Loop", &A::Loop, Required),
                    field("Repetitions", &A::Repetitions, Required), field("DurationMs", &A::DurationMs, Required));
}
// The Required marks of the base come along with Inherit, so a resource's configuration needs six
// keys: Clip, Loop, Repetitions and DurationMs from the base, Id and Name from here.
template <class Self>
auto ResourceAnimationConfiguration::JsonMembers() {
  using Me = typename detail::Lazy<Self, ResourceAnimationConfiguration>::type;
  using namespace engine::json;
  using A = Me;
  return members<A>(Inherit<AnimationConfiguration>, field("Id", &A::Id, Required), field("Name", &A::Name, Required));
}

// ---- door destinations

template <class Self>
auto DoorDestination::JsonMembers() {
  using Me = typename detail::Lazy<Self, DoorDestination>::type;
  using namespace engine::json;
  // Type has a getter and no setter: on reading, the key only selects the class. For example, an
  // object whose Type is Url creates a DoorDestinationUrl, whose own table then reads the Url key.
  // DoorDestination is abstract and has no Case of its own, so a new kind of door needs a Case
  // here as well as a table.
  return members<Me>(computed("Type", &Me::Type))
      .Discriminator("Type", Case<DoorDestinationScene>(DoorType::Scene),
                     Case<DoorDestinationExperience>(DoorType::Experience), Case<DoorDestinationUrl>(DoorType::Url));
}
// Inheriting the base table matters even for a single key like Scene: it brings in Type, and
// without Type in the written text the Discriminator would have nothing to choose by when the
// destination is read again.
template <class Self>
auto DoorDestinationScene::JsonMembers() {
  using Me = typename detail::Lazy<Self, DoorDestinationScene>::type;
  using namespace engine::json;
  return members<Me>(Inherit<DoorDestination>, field("Scene", &Me::Scene));
}
// Neither Id nor Language is marked Required, so a destination that gives only an Id still reads,
// and its Language keeps the constructed value.
template <class Self>
auto DoorDestinationExperience::JsonMembers() {
  using Me = typename detail::Lazy<Self, DoorDestinationExperience>::type;
  using namespace engine::json;
  using D = Me;
  return members<D>(Inherit<DoorDestination>, field("Id", &D::Id), field("Language", &D::Language));
}
template <class Self>
auto DoorDestinationUrl::JsonMembers() {
  using Me = typename detail::Lazy<Self, DoorDestinationUrl>::type;
  using namespace engine::json;
  return members<Me>(Inherit<DoorDestination>, field("Url", &Me::Url));
}

// ---- actions

template <class Self>
auto ActionRule::JsonMembers() {
  using Me = typename detail::Lazy<Self, ActionRule>::type;
  using namespace engine::json;
  // ActionRuleType is computed: it is written from the object and sets nothing on reading.
  // Subtypes names concrete classes only. ActionRule and BasicActionRule are abstract, so neither
  // may be listed here or returned by Choose.
  return members<Me>(computed("ActionRuleType", &Me::ActionRuleType),
                             field("Name", &Me::Name))
      .Subtypes(subtype<AnimationActionRule>, subtype<ActionRuleChangeWorld>, subtype<ActionRuleTriggerTopic>,
                subtype<ActionRuleStartTopic>, subtype<ActionRuleKillTopic>, subtype<ActionRuleRestartExperience>,
                subtype<ActionRuleUnblockRule>, subtype<ActionRuleUnknown>)
      .Choose([](const Json& obj) -> Subtype<Me> {
        // Key names match in any letter case, but the texts are compared exactly. ActionRuleType
        // is tested first and settles the matter when it is the animation kind: an object that
        // also carries a Type equal to ActionRuleChangeWorld::TypeName is still an
        // AnimationActionRule.
        const std::string* kind = detail::StringMember(obj, "ActionRuleType");
        if (kind && *kind == AnimationActionRule::AnimationActionRuleType) return subtype<AnimationActionRule>;
        // Anything else is a basic action, chosen again by "Type".
        const std::string* type = detail::StringMember(obj, "Type");
        // A Type that is absent or not a string becomes an empty text, so the comparisons below
        // need no null test.
        const std::string t = type ? *type : std::string();
        // A new basic action needs a line here, a place in the Subtypes list above, a table, and
        // its C and S entries in MODEL_JSON_ACTIONS. The order of these lines does not matter as
        // long as the type names differ.
        if (t == ActionRuleChangeWorld::TypeName) return subtype<ActionRuleChangeWorld>;
        if (t == ActionRuleKillTopic::TypeName) return subtype<ActionRuleKillTopic>;
        if (t == ActionRuleRestartExperience::TypeName) return subtype<ActionRuleRestartExperience>;
        if (t == ActionRuleStartTopic::TypeName) return subtype<ActionRuleStartTopic>;
        if (t == ActionRuleTriggerTopic::TypeName) return subtype<ActionRuleTriggerTopic>;
        if (t == ActionRuleUnblockRule::TypeName) return subtype<ActionRuleUnblockRule>;
        // An action whose Type is absent, not a string, unfamiliar or in another letter case ends
        // here instead of failing. Its Name and Data are still read through the inherited tables,
        // so one unfamiliar action does not make the rest of the rule unreadable.
        return subtype<ActionRuleUnknown>;
      });
}
// This is the middle layer of the basic actions: it adds Type and Data to what ActionRule lists.
// It needs no Choose, because ActionRule's table has already picked the final class from the whole
// object, looking at this same Type key.
template <class Self>
auto BasicActionRule::JsonMembers() {
  using Me = typename detail::Lazy<Self, BasicActionRule>::type;
  using namespace engine::json;
  return members<Me>(Inherit<ActionRule>, computed("Type", &Me::Type),
                                  field("Data", &Me::Data));
}
// This table and the six after it add no key. Through BasicActionRule and then ActionRule, each of
// these actions has the same four: ActionRuleType, Name, Type and Data. The classes still need a
// table each, since the codec works from the table of the concrete class, and it is Type that
// tells them apart in the text.
template <class Self>
auto ActionRuleChangeWorld::JsonMembers() {
  using Me = typename detail::Lazy<Self, ActionRuleChangeWorld>::type;
  return engine::json::members<Me>(engine::json::Inherit<BasicActionRule>);
}
template <class Self>
auto ActionRuleTriggerTopic::JsonMembers() {
  using Me = typename detail::Lazy<Self, ActionRuleTriggerTopic>::type;
  return engine::json::members<Me>(engine::json::Inherit<BasicActionRule>);
}
template <class Self>
auto ActionRuleStartTopic::JsonMembers() {
  using Me = typename detail::Lazy<Self, ActionRuleStartTopic>::type;
  return engine::json::members<Me>(engine::json::Inherit<BasicActionRule>);
}
template <class Self>
auto ActionRuleKillTopic::JsonMembers() {
  using Me = typename detail::Lazy<Self, ActionRuleKillTopic>::type;
  return engine::json::members<Me>(engine::json::Inherit<BasicActionRule>);
}
template <class Self>
auto ActionRuleRestartExperience::JsonMembers() {
  using Me = typename detail::Lazy<Self, ActionRuleRestartExperience>::type;
  return engine::json::members<Me>(engine::json::Inherit<BasicActionRule>);
}
template <class Self>
auto ActionRuleUnblockRule::JsonMembers() {
  using Me = typename detail::Lazy<Self, ActionRuleUnblockRule>::type;
  return engine::json::members<Me>(engine::json::Inherit<BasicActionRule>);
}
template <class Self>
auto ActionRuleUnknown::JsonMembers() {
  using Me = typename detail::Lazy<Self, ActionRuleUnknown>::type;
  return engine::json::members<Me>(engine::json::Inherit<BasicActionRule>);
}
// This class inherits from ActionRule directly, past BasicActionRule, so its objects have no Type
// or Data key. ActionRuleType alone identifies it when the text is read again, which is why
// ActionRule's Choose tests that key first.
template <class Self>
auto AnimationActionRule::JsonMembers() {
  using Me = typename detail::Lazy<Self, AnimationActionRule>::type;
  using namespace engine::json;
  using A = Me;
  return members<A>(Inherit<ActionRule>, field("Targeted3DTagId", &A::Targeted3DTagId),
                    field("AnimationConfigurationId", &A::AnimationConfigurationId));
}

// ---- rules

template <class Self>
auto Rule::JsonMembers() {
  using Me = typename detail::Lazy<Self, Rule>::type;
  using namespace engine::json;
  using RulesLogic::RuleAND, RulesLogic::RuleNOT, RulesLogic::RuleOR, RulesLogic::RuleXOR;
  // Type is a property with a setter, unlike the computed Type of actions, because the text itself
  // must survive for kinds that have no class of their own. IsLive is computed, so it is written
  // but a value in the text sets nothing. The Subtypes list is wider than what Choose returns: the
  // four RulesLogic classes are listed, yet none of them is created from the Type text.
  return members<Me>(property("Type", &Me::Type, &Me::set_Type), field("Name", &Me::Name),
                       field("Mode", &Me::Mode), field("Data", &Me::Data), field("Actions", &Me::Actions),
                       computed("IsLive", &Me::IsLive))
      .Subtypes(subtype<DefaultRule>, subtype<RuleMatchKeyWords>, subtype<RuleMatchSentence>,
                subtype<RuleGestureSimilarity>, subtype<RuleGestureRecord>, subtype<RuleAND>, subtype<RuleOR>,
                subtype<RuleXOR>, subtype<RuleNOT>)
      .Choose([](const Json& obj) -> Subtype<Me> {
        // Exact, case-sensitive kinds; everything else, the logical names
        // included, is a DefaultRule keeping the type text.
        const std::string* type = detail::StringMember(obj, "Type");
        // The pointer is null when Type is absent or is not a string, and it is dereferenced
        // below, so the test is needed. A Type given as a number therefore leads to DefaultRule as
        // well.
        if (type) {
          // A rule kind added to these tests must also be in the Subtypes list above and have C
          // and S entries in MODEL_JSON_RULES.
          if (*type == RuleMatchKeyWords::TypeName) return subtype<RuleMatchKeyWords>;
          if (*type == RuleMatchSentence::TypeName) return subtype<RuleMatchSentence>;
          if (*type == RuleGestureSimilarity::TypeName) return subtype<RuleGestureSimilarity>;
          if (*type == RuleGestureRecord::TypeName) return subtype<RuleGestureRecord>;
        }
        return subtype<DefaultRule>;
      });
}
// With only the keys of Rule, an object that lands here keeps its Type, Name, Mode, Data and
// Actions. Keys that belong to another rule class, such as RuleNames, have no entry in this table.
template <class Self>
auto DefaultRule::JsonMembers() {
  using Me = typename detail::Lazy<Self, DefaultRule>::type;
  return engine::json::members<Me>(engine::json::Inherit<Rule>);
}
// Besides being used inside a rule, this class has a D entry in MODEL_JSON_RULES, so it can be
// read from and written to a text of its own.
template <class Self>
auto KeyWords::JsonMembers() {
  using Me = typename detail::Lazy<Self, KeyWords>::type;
  using namespace engine::json;
  return members<Me>(field("Words", &Me::Words), field("MinimalScore", &Me::MinimalScore));
}
// LoadKeyWords has to wait for AfterRead because it works from Data, an inherited member that may
// come before or after KeyWords in the text. When the two disagree the rule ends up with what Data
// says, so changing only the KeyWords key in a document has no lasting effect.
template <class Self>
auto RuleMatchKeyWords::JsonMembers() {
  using Me = typename detail::Lazy<Self, RuleMatchKeyWords>::type;
  using namespace engine::json;
  // "KeyWords" is read too, then set again from Data: Data is what counts.
  return members<Me>(Inherit<Rule>, field("KeyWords", &Me::KeyWords))
      .AfterRead([](Me& r) { r.LoadKeyWords(); });
}
// There is no AfterRead step here, unlike the keyword rule: Data stays as it was read and nothing
// is derived from it at this point.
template <class Self>
auto RuleMatchSentence::JsonMembers() {
  using Me = typename detail::Lazy<Self, RuleMatchSentence>::type;
  return engine::json::members<Me>(engine::json::Inherit<Rule>);
}
// The keys must keep their exact spelling, Treshold included. Under another spelling the value in
// an existing text would no longer match, and the member would keep its constructed value without
// an error. The D entry in MODEL_JSON_RULES lets this container be read and written as a text of
// its own.
template <class Self>
auto RuleGestureSimilarity::DataContainer::JsonMembers() {
  using Me = typename detail::Lazy<Self, RuleGestureSimilarity::DataContainer>::type;
  using namespace engine::json;
  using D = Me;
  return members<D>(field("Name", &D::Name), field("Treshold", &D::Treshold),
                    field("ShouldDrawGesture", &D::ShouldDrawGesture), field("RunTimeGesture", &D::RunTimeGesture),
                    field("UseRotation", &D::UseRotation));
}
// ShouldDrawGesture exists at two levels, here on the rule and in DataContainer. LoadSettings runs
// once the inherited members and this one have been read, so it has the last word on whatever it
// sets, in whatever order the keys came.
template <class Self>
auto RuleGestureSimilarity::JsonMembers() {
  using Me = typename detail::Lazy<Self, RuleGestureSimilarity>::type;
  using namespace engine::json;
  return members<Me>(Inherit<Rule>,
                                        field("ShouldDrawGesture", &Me::ShouldDrawGesture))
      .AfterRead([](Me& r) { r.LoadSettings(); });
}
// This rule adds no key to those of Rule, but it needs its own table to attach the AfterRead step.
// LoadSettings can then rely on Data and the other inherited members being in place.
template <class Self>
auto RuleGestureRecord::JsonMembers() {
  using Me = typename detail::Lazy<Self, RuleGestureRecord>::type;
  using namespace engine::json;
  return members<Me>(Inherit<Rule>).AfterRead([](Me& r) { r.LoadSettings(); });
}

namespace RulesLogic {
// LoadRuleNames runs after both the inherited members and RuleNames have been read, so what it
// sets replaces what the RuleNames key gave. RuleOR and RuleXOR have the same table with their own
// class; a change to the keys of one usually belongs in all three.
template <class Self>
auto RuleAND::JsonMembers() {
  using Me = typename detail::Lazy<Self, RuleAND>::type;
  using namespace engine::json;
  return members<Me>(Inherit<Rule>, field("RuleNames", &Me::RuleNames))
      .AfterRead([](Me& r) { r.LoadRuleNames(); });
}
template <class Self>
auto RuleOR::JsonMembers() {
  using Me = typename detail::Lazy<Self, RuleOR>::type;
  using namespace engine::json;
  return members<Me>(Inherit<Rule>, field("RuleNames", &Me::RuleNames))
      .AfterRead([](Me& r) { r.LoadRuleNames(); });
}
template <class Self>
auto RuleXOR::JsonMembers() {
  using Me = typename detail::Lazy<Self, RuleXOR>::type;
  using namespace engine::json;
  return members<Me>(Inherit<Rule>, field("RuleNames", &Me::RuleNames))
      .AfterRead([](Me& r) { r.LoadRuleNames(); });
}
// Negation takes one operand, so the key is RuleName with a single name where the other three have
// a list. No step runs after reading: the value comes straight from the key.
template <class Self>
auto RuleNOT::JsonMembers() {
  using Me = typename detail::Lazy<Self, RuleNOT>::type;
  using namespace engine::json;
  return members<Me>(Inherit<Rule>, field("RuleName", &Me::RuleName));
}
}  // namespace RulesLogic

// ---- tags

template <class Self>
auto Topic::TopicContent::JsonMembers() {
  using Me = typename detail::Lazy<Self, Topic::TopicContent>::type;
  using namespace engine::json;
  using C = Me;
  return members<C>(field("Title", &C::Title), field("Text", &C::Text), field("Format", &C::Format));
}
template <class Self>
auto Topic::SpecialAttributes::JsonMembers() {
  using Me = typename detail::Lazy<Self, Topic::SpecialAttributes>::type;
  using namespace engine::json;
  using S = Me;
  return members<S>(field("Duration", &S::Duration), field("ShowStars", &S::ShowStars),
                    field("ShowScenes", &S::ShowScenes), field("ShowTags", &S::ShowTags));
}
// Three tag classes share this table, so keys that matter to one kind of tag, such as MicMode or
// SlideSequence, are read and written for every tag. Only the answers of an exercise and the
// animation of a 3D object have tables of their own.
template <class Self>
auto Topic::JsonMembers() {
  using Me = typename detail::Lazy<Self, Topic>::type;
  using namespace engine::json;
  using T = Me;
  // Id is the only Required key. An absent key normally leaves the constructed value, but the four
  // fields with Fill get a fixed one instead: a tag without them reads with ShowOutputText true,
  // AllowAnalysis false, TextAlign Center and TimeBasis RealTime, whatever the constructor had
  // set. Name is assigned through set_Name, not directly.
  return members<T>(
             field("Id", &T::Id, Required), property("Name", &T::Name, &T::set_Name),
             field("Description", &T::Description), field("DependsOn", &T::DependsOn),
             field("DiesAfter", &T::DiesAfter), field("DependsOnAny", &T::DependsOnAny),
             field("DiesAfterAny", &T::DiesAfterAny), field("DependsOnAnyMinimum", &T::DependsOnAnyMinimum),
             field("DiesAfterAnyMinimum", &T::DiesAfterAnyMinimum), field("Rules", &T::Rules),
             field("Type", &T::Type), field("Size", &T::Size), field("Position", &T::Position),
             field("Rotation", &T::Rotation), field("Scale", &T::Scale), field("Color", &T::Color),
             field("SecondColor", &T::SecondColor), field("Media", &T::Media), field("Sound", &T::Sound),
             field("AmbientSound", &T::AmbientSound), field("CanSoundOverlap", &T::CanSoundOverlap),
             field("TextNarration", &T::TextNarration), field("HasBubble", &T::HasBubble),
             field("IsOpened", &T::IsOpened), field("AnimateOnStart", &T::AnimateOnStart),
             field("IsModal", &T::IsModal), field("IsBordered", &T::IsBordered),
             field("IsRotationAuto", &T::IsRotationAuto), field("IsRotating", &T::IsRotating),
             field("KeepsProportion", &T::KeepsProportion), field("IsTransparent", &T::IsTransparent),
             field("IsInvisible", &T::IsInvisible), field("IsControlsHidden", &T::IsControlsHidden),
             field("AppearsAt", &T::AppearsAt), field("DiesAt", &T::DiesAt), field("ToWorld", &T::ToWorld),
             field("ToUrl", &T::ToUrl), field("Caption", &T::Caption), field("InfoContent", &T::InfoContent),
             field("InfoStyle", &T::InfoStyle), field("Content", &T::Content), field("Volume", &T::Volume),
             field("SlideSequence", &T::SlideSequence), field("InteractionType", &T::InteractionType),
             field("HookPoint", &T::HookPoint), field("DirectionToForward", &T::DirectionToForward),
             field("TargetObjectIDs", &T::TargetObjectIDs), field("Question", &T::Question),
             field("CanRetry", &T::CanRetry), field("CanRevive", &T::CanRevive),
             field("IsStarable", &T::IsStarable), field("MicMode", &T::MicMode),
             field("RecognizeText", &T::RecognizeText), field("RecognizeLang", &T::RecognizeLang),
             field("RecordDuration", &T::RecordDuration), field("MinimalDuration", &T::MinimalDuration),
             field("HasSmartStop", &T::HasSmartStop), field("PauseMaxDuration", &T::PauseMaxDuration),
             field("MaxTryNumber", &T::MaxTryNumber), field("Kind", &T::Kind),
             field("SpecialAttributs", &T::SpecialAttributs), field("IsCurved", &T::IsCurved),
             field("Angle", &T::Angle), field("ToWorldPositiveEmotion", &T::ToWorldPositiveEmotion),
             field("ToWorldNegativeEmotion", &T::ToWorldNegativeEmotion), field("Loop", &T::Loop),
             field("ShowOutputText", &T::ShowOutputText, Fill(true)),
             field("AllowAnalysis", &T::AllowAnalysis, Fill(false)),
             field("TextAlign", &T::TextAlign, Fill(TextAlignEnum::Center)),
             field("TimeBasis", &T::TimeBasis, Fill(TimeBasisEnum::RealTime)),
             field("ToDestination", &T::ToDestination), field("RandomAnswersOrder", &T::RandomAnswersOrder),
             field("Style", &T::Style))
      .Subtypes(subtype<Topic>, subtype<ExerciseTag>, subtype<Object3DTag>)
      .Choose([](const Json& obj) -> Subtype<Me> {
        // The class follows the type however it is written (name in any
        // case, number, or number text), so a written tag reads back into
        // the same class.
        std::optional<TopicTypeEnum> type;
        // The type stays empty when the key is absent or holds something other than a string or an
        // integer, such as null or 5.0. That is not an error here: the object simply becomes a
        // plain Topic.
        if (const Json* t = FindMember(obj, "Type")) {
          if (t->is_string()) {
            const auto& s = t->get_ref<const std::string&>();
            type = EnumFromName<TopicTypeEnum>(s);
            // Number text is tried only after the name has failed. Text that is neither leaves the
            // type empty. The cast does not check that the number belongs to an enumerator; one
            // that does not just matches neither test below.
            if (!type)
              if (auto n = engine::json::detail::ParseIntegerText(s)) type = static_cast<TopicTypeEnum>(*n);
          } else if (t->is_number_integer()) {
            type = static_cast<TopicTypeEnum>(t->get<std::int64_t>());
          }
        }
        // An empty optional is unequal to every enumerator, so no separate test for a missing type
        // is needed.
        if (type == TopicTypeEnum::QCM) return subtype<ExerciseTag>;
        if (type == TopicTypeEnum::Object3D) return subtype<Object3DTag>;
        // The other ten kinds in TopicTypeEnum have no class of their own and share Topic, as do
        // unreadable types. A kind that gets its own class needs a test above, a place in Subtypes
        // and an S entry in one of the type lists.
        return subtype<Topic>;
      });
}
template <class Self>
auto ExerciseTag::Answer::JsonMembers() {
  using Me = typename detail::Lazy<Self, ExerciseTag::Answer>::type;
  using namespace engine::json;
  using A = Me;
  return members<A>(field("Text", &A::Text), field("Id", &A::Id), field("Title", &A::Title),
                    field("Value", &A::Value), field("Sound", &A::Sound), field("ToWorld", &A::ToWorld));
}
// Answers is Required on top of Topic's Id. So an object with an Id and no Answers is complete as
// an Info tag but not when its Type is QCM: the type alone decides which keys must be there.
template <class Self>
auto ExerciseTag::JsonMembers() {
  using Me = typename detail::Lazy<Self, ExerciseTag>::type;
  using namespace engine::json;
  return members<Me>(Inherit<Topic>, field("Answers", &Me::Answers, Required));
}
// AnimationConfigurationId is not Required, so a 3D object without an animation reads with the
// constructed value.
template <class Self>
auto Object3DTag::JsonMembers() {
  using Me = typename detail::Lazy<Self, Object3DTag>::type;
  using namespace engine::json;
  return members<Me>(Inherit<Topic>,
                              field("AnimationConfigurationId", &Me::AnimationConfigurationId));
}

// ---- worlds and experience

template <class Self>
auto TopicWorld::JsonMembers() {
  using Me = typename detail::Lazy<Self, TopicWorld>::type;
  using namespace engine::json;
  using W = Me;
  // An object with just an Id is a complete world; the other members then keep what the
  // constructor gave them. As no field has a Fill, those defaults live in the class, and changing
  // one there changes how texts that lack the key are read.
  return members<W>(field("Id", &W::Id, Required), field("Name", &W::Name), field("Description", &W::Description),
                    field("Topics", &W::Topics), field("IsFinal", &W::IsFinal), field("IsSuccess", &W::IsSuccess),
                    field("IsFailure", &W::IsFailure), field("Media", &W::Media), field("Sound", &W::Sound),
                    field("VideoVolume", &W::VideoVolume), field("SoundVolume", &W::SoundVolume),
                    field("Type", &W::Type), field("Rotation", &W::Rotation), field("Loop", &W::Loop),
                    field("SoundLoop", &W::SoundLoop), field("Color", &W::Color),
                    field("SecondColor", &W::SecondColor), field("TextNarration", &W::TextNarration),
                    field("Scenario", &W::Scenario), field("ForceCamAngle", &W::ForceCamAngle),
                    field("ForceCam", &W::ForceCam), field("Replayable", &W::Replayable),
                    field("HeatMapFromScene", &W::HeatMapFromScene));
}
// These are the system keys of an Azure Cosmos DB item. There _ts is a Unix time, so it goes
// through a converter instead of the usual date form. The service assigns _etag, and it is
// computed here: it is written when the object has one to give, but reading a document does not
// set it.
template <class Self>
auto BaseCosmosDbDocument::JsonMembers() {
  using Me = typename detail::Lazy<Self, BaseCosmosDbDocument>::type;
  using namespace engine::json;
  using B = Me;
  return members<B>(field("id", &B::Id), field("_ts", &B::Timestamp, Converter<UnixDateTimeConverter>),
                    computed("_etag", &B::ETag));
}
template <class Self>
auto LoadingScreen::JsonMembers() {
  using Me = typename detail::Lazy<Self, LoadingScreen>::type;
  using namespace engine::json;
  return members<Me>(field("MediaId", &Me::MediaId),
                                field("HideTags", &Me::HideTags));
}
template <class Self>
auto Experience::JsonMembers() {
  using Me = typename detail::Lazy<Self, Experience>::type;
  using namespace engine::json;
  using E = Me;
  // Parent is left out when null, an exception to the rule that nulls are written. Texts without
  // the newer-style switches get fixed values: CanSoundOverlap true, RegistrationHeadsetOnly and
  // KeepRecords false, version 1. Topic has a CanSoundOverlap too, but without a Fill, so an
  // absent key there keeps the constructed value. PlaybackMode and DeliveryMode are assigned
  // through their setters. The inherited id, _ts and _etag stand at the same level as these keys.
  return members<E>(
      Inherit<BaseCosmosDbDocument>, field("Parent", &E::Parent, OmitWhenNull),
      field("CreatedDate", &E::CreatedDate), field("ChangedDate", &E::ChangedDate),
      field("ThumbnailPath", &E::ThumbnailPath), field("GroupName", &E::GroupName),
      field("ProgramName", &E::ProgramName), field("Title", &E::Title), field("Description", &E::Description),
      field("HideRestart", &E::HideRestart), field("HideLoading", &E::HideLoading),
      field("HideFloor", &E::HideFloor), field("isPublic", &E::isPublic),
      field("LaunchWithMenu", &E::LaunchWithMenu), field("Logo", &E::Logo), field("Worlds", &E::Worlds),
      field("LaunchMode", &E::LaunchMode), property("PlaybackMode", &E::PlaybackMode, &E::set_PlaybackMode),
      property("DeliveryMode", &E::DeliveryMode, &E::set_DeliveryMode),
      field("WorldTransition", &E::WorldTransition), field("Fov", &E::Fov),
      field("EffectsVolume", &E::EffectsVolume), field("Sound", &E::Sound), field("SoundVolume", &E::SoundVolume),
      field("SoundLoop", &E::SoundLoop), field("DefaultLanguage", &E::DefaultLanguage),
      field("OtherLanguages", &E::OtherLanguages), field("RegistrationMode", &E::RegistrationMode),
      field("RegistrationText", &E::RegistrationText), field("IsDraft", &E::IsDraft),
      field("StarSuccessThreshold", &E::StarSuccessThreshold),
      field("IsFinalSceneRequiredForSuccess", &E::IsFinalSceneRequiredForSuccess),
      field("AmbientSound", &E::AmbientSound), field("CanSoundOverlap", &E::CanSoundOverlap, Fill(true)),
      field("RegistrationHeadsetOnly", &E::RegistrationHeadsetOnly, Fill(false)),
      field("KeepRecords", &E::KeepRecords, Fill(false)), field("version", &E::Version, Fill(1)),
      field("LoadingScreen", &E::LoadingScreen), field("MigrationVersion", &E::MigrationVersion),
      field("Style", &E::Style));
}

// ---- media

template <class Self>
auto Slide::JsonMembers() {
  using Me = typename detail::Lazy<Self, Slide>::type;
  using namespace engine::json;
  // AsNumber makes SubType a number in the written text, while Resource writes its own SubType by
  // name. The two forms must stay different to keep the format, though reading accepts either.
  return members<Me>(field("Id", &Me::Id), field("Name", &Me::Name),
                        field("SizeInBytes", &Me::SizeInBytes), field("SubType", &Me::SubType, AsNumber));
}
template <class Self>
auto Resource::JsonMembers() {
  using Me = typename detail::Lazy<Self, Resource>::type;
  using namespace engine::json;
  using R = Me;
  // Here "type" and Id go through setters, and the key Gender belongs to the member VoiceGender.
  // SizeInBytes and DurationInMs must be present. Hash must be present too but may be null, so a
  // resource without a hash has to say so with an explicit null.
  return members<R>(property("type", &R::Type, &R::set_Type), property("Id", &R::Id, &R::set_Id),
                    field("Name", &R::Name), field("IsStereo", &R::IsStereo), field("Is180", &R::Is180),
                    field("ProcessingStatus", &R::ProcessingStatus), field("Slides", &R::Slides),
                    field("Text", &R::Text), field("Language", &R::Language), field("Gender", &R::VoiceGender),
                    field("SubType", &R::SubType), field("StartTime", &R::StartTime),
                    field("EndTime", &R::EndTime), field("RawFileWithExtension", &R::RawFileWithExtension),
                    field("IsHQ", &R::IsHQ), field("SizeInBytes", &R::SizeInBytes, Required),
                    field("Hash", &R::Hash, RequiredNullable), field("DurationInMs", &R::DurationInMs, Required))
      .Subtypes(subtype<Resource>, subtype<ExperienceSceneResource>, subtype<Object3DResource>)
      .Choose([](const Json& obj) -> Subtype<Me> {
        // The text must match exactly to select a subclass. Unlike the tags' Choose, this one
        // takes no number and no other letter case: such a "type" gives a plain Resource.
        const std::string* type = detail::StringMember(obj, "type");
        if (type && *type == ExperienceSceneResource::ExperienceSceneType) return subtype<ExperienceSceneResource>;
        if (type && *type == Object3DResource::Object3DType) return subtype<Object3DResource>;
        return subtype<Resource>;
      });
}
// These keys start in lower case, unlike most of the inherited ones, and are written that way. On
// reading, the exact name is looked for first and then any letter case, so TagCount would be
// accepted as well.
template <class Self>
auto ExperienceSceneResource::JsonMembers() {
  using Me = typename detail::Lazy<Self, ExperienceSceneResource>::type;
  using namespace engine::json;
  using R = Me;
  return members<R>(Inherit<Resource>, field("sceneType", &R::SceneType), field("tagCount", &R::TagCount),
                    field("associatedExperienceId", &R::AssociatedExperienceId));
}
// Both keys are optional. They are read only when "type" is exactly
// Object3DResource::Object3DType; for any other text the object becomes a class whose table does
// not have them.
template <class Self>
auto Object3DResource::JsonMembers() {
  using Me = typename detail::Lazy<Self, Object3DResource>::type;
  using namespace engine::json;
  using R = Me;
  return members<R>(Inherit<Resource>, field("AnimationConfigurations", &R::AnimationConfigurations),
                    field("AnimationClips", &R::AnimationClips));
}
template <class Self>
auto ResourceManifest::JsonMembers() {
  using Me = typename detail::Lazy<Self, ResourceManifest>::type;
  using namespace engine::json;
  // The key is Required, but single groups inside it may be null. The converter takes over the
  // whole value because the group names are data, not a fixed set of members that a table could
  // list.
  return members<Me>(
      field("resources", &Me::Resources, Required, Converter<ResourceGroupsConverter>));
}

// ---- root

template <class Self>
auto UserBasicInfo::JsonMembers() {
  using Me = typename detail::Lazy<Self, UserBasicInfo>::type;
  using namespace engine::json;
  // A user needs an id; displayName may be absent.
  return members<Me>(field("id", &Me::Id, Required),
                                field("displayName", &Me::DisplayName));
}
template <class Self>
auto ExperienceEssentials::JsonMembers() {
  using Me = typename detail::Lazy<Self, ExperienceEssentials>::type;
  using namespace engine::json;
  using E = Me;
  // The experience and its manifest must both be there, while the user list is optional and
  // disappears when null. An object without users is therefore written with two keys, experience
  // and resourceManifest, and not with a userList of null.
  return members<E>(field("experience", &E::Experience, Required),
                    field("resourceManifest", &E::ResourceManifest, Required),
                    field("userList", &E::UserList, OmitWhenNull));
}

// ---- editor records

template <class Self>
auto Target::JsonMembers() {
  using Me = typename detail::Lazy<Self, Target>::type;
  using namespace engine::json;
  // The setters are lambdas that write the private members, which they may do because they stand
  // inside a member of Target. Reading starts from an empty Target and fills it one key at a time,
  // in an unfinished state. Only when all three values are known does AfterRead rebuild it with
  // the three-argument constructor, so a target that was read has gone through the same
  // construction as one made in code.
  return members<Me>(
             property("type", &Me::Type, [](Me& t, TargetTypeEnum v) { t.type_ = v; }, Required),
             property("worldId", &Me::WorldId, [](Me& t, std::optional<std::string> v) { t.worldId_ = std::move(v); }),
             property("topicId", &Me::TopicId, [](Me& t, std::optional<std::string> v) { t.topicId_ = std::move(v); }))
      .Create([] { return Target(); })
      .AfterRead([](Me& t) { t = Target(t.type_, t.worldId_, t.topicId_); });
}
template <class Self>
auto PatchOperation::JsonMembers() {
  using Me = typename detail::Lazy<Self, PatchOperation>::type;
  using namespace engine::json;
  using P = Me;
  // The Type key selects the operation's class and cannot be set on the object. PatchOperation is
  // abstract, so it has no Case itself. Every operation needs a target and a property; which
  // values it must also carry depends on the class.
  return members<P>(field("target", &P::Target, Required), field("property", &P::Property, Required),
                    computed("Type", &P::Type))
      .Discriminator("Type", Case<ReplacePatchOperation>(PatchOperationType::Replace),
                     Case<AddPatchOperation>(PatchOperationType::Add),
                     Case<RemovePatchOperation>(PatchOperationType::Remove));
}
// Both values must be present, but either may be null. That keeps two cases apart: an explicit
// null newValue means the property becomes null, while a missing key is an incomplete operation.
template <class Self>
auto ReplacePatchOperation::JsonMembers() {
  using Me = typename detail::Lazy<Self, ReplacePatchOperation>::type;
  using namespace engine::json;
  using P = Me;
  return members<P>(Inherit<PatchOperation>, field("newValue", &P::NewValue, RequiredNullable),
                    field("currentValue", &P::CurrentValue, RequiredNullable));
}
// An added value has no predecessor, so only newValue is asked for. A currentValue key has no
// entry in this table.
template <class Self>
auto AddPatchOperation::JsonMembers() {
  using Me = typename detail::Lazy<Self, AddPatchOperation>::type;
  using namespace engine::json;
  return members<Me>(Inherit<PatchOperation>,
                                    field("newValue", &Me::NewValue, RequiredNullable));
}
// The mirror of the add operation: only currentValue is asked for, and an explicit null is
// accepted for it.
template <class Self>
auto RemovePatchOperation::JsonMembers() {
  using Me = typename detail::Lazy<Self, RemovePatchOperation>::type;
  using namespace engine::json;
  return members<Me>(Inherit<PatchOperation>,
                                       field("currentValue", &Me::CurrentValue, RequiredNullable));
}
template <class Self>
auto PatchRequest::JsonMembers() {
  using Me = typename detail::Lazy<Self, PatchRequest>::type;
  using namespace engine::json;
  // Both keys are Required, so an operation list without the experience it applies to is
  // incomplete. An empty array still counts as present.
  return members<Me>(field("patchOperations", &Me::PatchOperations, Required),
                               field("experienceId", &Me::ExperienceId, Required));
}
template <class Self>
auto PushRequest::JsonMembers() {
  using Me = typename detail::Lazy<Self, PushRequest>::type;
  using namespace engine::json;
  // Only the experience is Required; without language or force, those members keep their
  // constructed values.
  return members<Me>(field("experience", &Me::Experience, Required),
                              field("language", &Me::Language), field("force", &Me::Force));
}

}  // namespace model

// The codecs are compiled once per family, each family in its own source
// (DocumentJson<Family>.cpp), so that sources reading or writing documents
// only call them. Per family: C(T) a concrete class, A(T) an abstract one,
// S(B, T) each subtype that base B's table lists, D(T) a type read and written
// as a whole (engine::json::Read, Write, FromJson, ToJson).
#define MODEL_JSON_STYLES(C, A, S, D)                                                                 \
  C(model::FontStyle) C(model::TextStyle) C(model::CaptionStyle) C(model::PanelStyle)              \
  C(model::IconStyle) C(model::BubbleStyle) C(model::CursorStyle) C(model::ExperienceStyle)        \
  C(model::TagStyle) C(model::PanelTagStyle)                                                       \
  S(model::TagStyle, model::TagStyle) S(model::TagStyle, model::PanelTagStyle)
// The S entries repeat the base tables' lists: three for DoorDestination and eight for ActionRule.
// BasicActionRule is an A with no S entries, since its table lists no subtypes.
#define MODEL_JSON_ACTIONS(C, A, S, D)                                                                \
  C(model::AnimationConfiguration) C(model::ResourceAnimationConfiguration)                        \
  A(model::DoorDestination) C(model::DoorDestinationScene) C(model::DoorDestinationExperience)     \
  C(model::DoorDestinationUrl)                                                                     \
  S(model::DoorDestination, model::DoorDestinationScene)                                           \
  S(model::DoorDestination, model::DoorDestinationExperience)                                      \
  S(model::DoorDestination, model::DoorDestinationUrl)                                             \
  A(model::ActionRule) A(model::BasicActionRule) C(model::ActionRuleChangeWorld)                   \
  C(model::ActionRuleTriggerTopic) C(model::ActionRuleStartTopic) C(model::ActionRuleKillTopic)    \
  C(model::ActionRuleRestartExperience) C(model::ActionRuleUnblockRule) C(model::ActionRuleUnknown) \
  C(model::AnimationActionRule)                                                                    \
  S(model::ActionRule, model::AnimationActionRule) S(model::ActionRule, model::ActionRuleChangeWorld) \
  S(model::ActionRule, model::ActionRuleTriggerTopic) S(model::ActionRule, model::ActionRuleStartTopic) \
  S(model::ActionRule, model::ActionRuleKillTopic) S(model::ActionRule, model::ActionRuleRestartExperience) \
  S(model::ActionRule, model::ActionRuleUnblockRule) S(model::ActionRule, model::ActionRuleUnknown) \
  D(model::ActionRuleUnknown) D(model::AnimationActionRule)
// The RulesLogic classes need their S entries although Rule's Choose does not return them: the
// entries follow the Subtypes list, not the choice made on reading.
#define MODEL_JSON_RULES(C, A, S, D)                                                                  \
  C(model::Rule) C(model::DefaultRule) C(model::KeyWords) C(model::RuleMatchKeyWords)              \
  C(model::RuleMatchSentence) C(model::RuleGestureSimilarity::DataContainer)                       \
  C(model::RuleGestureSimilarity) C(model::RuleGestureRecord) C(model::RulesLogic::RuleAND)        \
  C(model::RulesLogic::RuleOR) C(model::RulesLogic::RuleXOR) C(model::RulesLogic::RuleNOT)         \
  S(model::Rule, model::DefaultRule) S(model::Rule, model::RuleMatchKeyWords)                      \
  S(model::Rule, model::RuleMatchSentence) S(model::Rule, model::RuleGestureSimilarity)            \
  S(model::Rule, model::RuleGestureRecord) S(model::Rule, model::RulesLogic::RuleAND)              \
  S(model::Rule, model::RulesLogic::RuleOR) S(model::Rule, model::RulesLogic::RuleXOR)             \
  S(model::Rule, model::RulesLogic::RuleNOT)                                                       \
  D(model::DefaultRule) D(model::KeyWords) D(model::RuleGestureSimilarity::DataContainer)
// Topic's three subtypes are spread over this list and the next two, so each tag class can be
// compiled in a different source. All three lists together cover what Topic's table names.
#define MODEL_JSON_TOPICS(C, A, S, D)                                                                 \
  C(model::Topic::TopicContent) C(model::Topic::SpecialAttributes) C(model::Topic)                 \
  S(model::Topic, model::Topic) D(model::Topic)
// The S entry pairing this tag with its base stands with the subtype, not with Topic. Listing it
// in both places would instantiate the same code twice.
#define MODEL_JSON_EXERCISE_TAGS(C, A, S, D) \
  C(model::ExerciseTag::Answer) C(model::ExerciseTag) S(model::Topic, model::ExerciseTag) D(model::ExerciseTag)
#define MODEL_JSON_OBJECT3D_TAGS(C, A, S, D) \
  C(model::Object3DTag) S(model::Topic, model::Object3DTag) D(model::Object3DTag)
// A vector of experiences is listed with D so that a whole array can be read or written at once. A
// type with a comma in its template arguments could not be passed like this, because the
// preprocessor would split it into two arguments.
#define MODEL_JSON_WORLDS(C, A, S, D)                                                                 \
  C(model::TopicWorld) C(model::BaseCosmosDbDocument) C(model::LoadingScreen) C(model::Experience) \
  D(model::TopicWorld) D(model::Experience) D(std::vector<model::Experience>)
// Resource appears both as C and as a subtype of itself, as in its own table, because a plain
// resource is a valid result of the choice.
#define MODEL_JSON_MEDIA(C, A, S, D)                                                                  \
  C(model::Slide) C(model::Resource) C(model::ExperienceSceneResource) C(model::Object3DResource)  \
  C(model::ResourceManifest)                                                                       \
  S(model::Resource, model::Resource) S(model::Resource, model::ExperienceSceneResource)           \
  S(model::Resource, model::Object3DResource)                                                      \
  D(model::Resource) D(model::ResourceManifest)
// The three operations are compiled with the requests that carry them. They have no D entry, so
// this list offers whole-text reading and writing for the target and the two requests only.
#define MODEL_JSON_EDITOR(C, A, S, D)                                                                 \
  C(model::Target) A(model::PatchOperation) C(model::ReplacePatchOperation)                        \
  C(model::AddPatchOperation) C(model::RemovePatchOperation) C(model::PatchRequest)                \
  C(model::PushRequest)                                                                            \
  S(model::PatchOperation, model::ReplacePatchOperation)                                           \
  S(model::PatchOperation, model::AddPatchOperation)                                               \
  S(model::PatchOperation, model::RemovePatchOperation)                                            \
  D(model::Target) D(model::PatchRequest) D(model::PushRequest)
#define MODEL_JSON_ROOT(C, A, S, D) \
  C(model::UserBasicInfo) C(model::ExperienceEssentials) D(model::ExperienceEssentials)
// A family left out here is not declared extern, so sources that use it may compile their own
// copies. A family listed here must be instantiated in exactly one source, or the link fails with
// missing or duplicate definitions.
#define MODEL_JSON_FAMILIES(C, A, S, D)                                                               \
  MODEL_JSON_STYLES(C, A, S, D) MODEL_JSON_ACTIONS(C, A, S, D) MODEL_JSON_RULES(C, A, S, D)        \
  MODEL_JSON_TOPICS(C, A, S, D) MODEL_JSON_EXERCISE_TAGS(C, A, S, D)                               \
  MODEL_JSON_OBJECT3D_TAGS(C, A, S, D) MODEL_JSON_WORLDS(C, A, S, D) MODEL_JSON_MEDIA(C, A, S, D)  \
  MODEL_JSON_EDITOR(C, A, S, D) MODEL_JSON_ROOT(C, A, S, D)

// The create part is given to concrete types only. An abstract class cannot be constructed, so
// asking for its creation code would not compile; this is the whole difference between C and A.
#define MODEL_JSON_EXTERN_CONCRETE(T) ENGINE_JSON_CODEC(extern, T) ENGINE_JSON_CODEC_CREATE(extern, T)
#define MODEL_JSON_EXTERN_ABSTRACT(T) ENGINE_JSON_CODEC(extern, T)
#define MODEL_JSON_EXTERN_SUBTYPE(B, T) ENGINE_JSON_CODEC_SUBTYPE(extern, B, T)
#define MODEL_JSON_EXTERN_DOCUMENT(T) ENGINE_JSON_DOCUMENT(extern, T)
// This expansion has to follow the tables: JsonMembers returns auto, so its body must be seen
// before anything can use its result. A family's source sees these extern declarations first and
// then instantiates its own list, an order the language allows.
MODEL_JSON_FAMILIES(MODEL_JSON_EXTERN_CONCRETE, MODEL_JSON_EXTERN_ABSTRACT, MODEL_JSON_EXTERN_SUBTYPE,
                    MODEL_JSON_EXTERN_DOCUMENT)
#undef MODEL_JSON_EXTERN_CONCRETE
#undef MODEL_JSON_EXTERN_ABSTRACT
#undef MODEL_JSON_EXTERN_SUBTYPE
#undef MODEL_JSON_EXTERN_DOCUMENT

// In a family's source: MODEL_JSON_INSTANTIATE(MODEL_JSON_<FAMILY>).
#define MODEL_JSON_INSTANTIATE_CONCRETE(T) ENGINE_JSON_CODEC(, T) ENGINE_JSON_CODEC_CREATE(, T)
#define MODEL_JSON_INSTANTIATE_ABSTRACT(T) ENGINE_JSON_CODEC(, T)
#define MODEL_JSON_INSTANTIATE_SUBTYPE(B, T) ENGINE_JSON_CODEC_SUBTYPE(, B, T)
#define MODEL_JSON_INSTANTIATE_DOCUMENT(T) ENGINE_JSON_DOCUMENT(, T)
#define MODEL_JSON_INSTANTIATE(FAMILY)                                                                  \
  FAMILY(MODEL_JSON_INSTANTIATE_CONCRETE, MODEL_JSON_INSTANTIATE_ABSTRACT, MODEL_JSON_INSTANTIATE_SUBTYPE, \
         MODEL_JSON_INSTANTIATE_DOCUMENT)
