#pragma once
// The look of tags and of the experience: fonts, captions, panels, bubbles.
// Colours are hexadecimal texts ("#14dbc0") read by the colour helper.
#include <cstdint>
#include <optional>
#include <string>

namespace model {

enum class FontsEnum : std::int32_t {
  ShareTechRegular = 0,
  Raleway = 1,
  RalewaySemiBold = 2,
  OpenSansLight = 3,
  OpenSansRegular = 4,
  OpenSansSemiBold = 5,
  BungeeRegular = 6,
  LatoBold = 7,
  LatoRegular = 8,
  MontserratBold = 9,
  MontserratRegular = 10,
  MuktaMalarSemiBold = 11,
  NunitoRegular = 12,
  OpenSansCondensedBold = 13,
  MonotonRegular = 14,
  RobotoMonoRegular = 15,
  Monoid = 16,
  dejavu = 17,
  karla = 18,
  spartan = 19,
  FranklinGothicBook = 20,
};

// The bubble icon sets (Experience::IconSetsEnum).
enum class IconSetsEnum : std::int32_t { Morvel = 0, Generic = 1, GenericIO = 2, CoinsIO = 3, Cross = 4 };

struct FontStyle {
  std::int32_t FontSize = 0;
  FontsEnum FontFamily = FontsEnum::ShareTechRegular;
  bool operator==(const FontStyle&) const = default;
  template <class Self = void>
  static auto JsonMembers();
};

struct TextStyle {
  std::optional<std::string> TextColor;
  std::optional<FontStyle> Font;
  bool operator==(const TextStyle&) const = default;
  template <class Self = void>
  static auto JsonMembers();
};

// The font of captions, texts, timers and microphone texts.
struct CaptionStyle : TextStyle {
  std::optional<std::string> BackgroundColor;
  bool operator==(const CaptionStyle&) const = default;
  template <class Self = void>
  static auto JsonMembers();
};

struct PanelStyle {
  std::optional<TextStyle> Title;
  std::optional<TextStyle> Text;
  std::optional<std::string> BackgroundColor;
  bool operator==(const PanelStyle&) const = default;
  template <class Self = void>
  static auto JsonMembers();
};

struct IconStyle {
  IconSetsEnum IconSet = IconSetsEnum::Morvel;
  std::optional<std::string> IconInnerColor;
  std::optional<std::string> IconOuterColor;
  bool operator==(const IconStyle&) const = default;
  template <class Self = void>
  static auto JsonMembers();
};

struct BubbleStyle {
  std::optional<IconStyle> Icon;
  bool operator==(const BubbleStyle&) const = default;
  template <class Self = void>
  static auto JsonMembers();
};

struct CursorStyle {
  std::optional<std::string> Color;
  bool operator==(const CursorStyle&) const = default;
  template <class Self = void>
  static auto JsonMembers();
};

struct ExperienceStyle {
  std::optional<CursorStyle> Cursor;
  std::optional<BubbleStyle> Bubble;
  bool operator==(const ExperienceStyle&) const = default;
  template <class Self = void>
  static auto JsonMembers();
};

// Read as a PanelTagStyle exactly when the object has a member "Panel".
class TagStyle {
 public:
  virtual ~TagStyle() = default;
  std::optional<CaptionStyle> Caption;
  std::optional<BubbleStyle> Bubble;
  template <class Self = void>
  static auto JsonMembers();
};

// The style of panel tags (Info, QCM, Special).
class PanelTagStyle : public TagStyle {
 public:
  std::optional<PanelStyle> Panel;
  template <class Self = void>
  static auto JsonMembers();
};

}  // namespace model
