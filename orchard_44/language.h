// Every fixed text of the game's screens, looked up by key. Korean only.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace orchard {

inline constexpr std::string_view GAME_TITLE = "그림 파수꾼";
inline constexpr std::string_view GAME_SUBTITLE = "정해진 그림이 나올 때만 눌러 보세요.";
inline constexpr std::string_view PAPER_BASIS = "지속주의·참는 힘 훈련 · 관련 연구를 참고했습니다";

// The guide screen's text: 18 lines, each ended by a line break.
inline constexpr std::string_view LICENSE_TEXT =
    "그림 파수꾼 안내\n"
    "\n"
    "연구 힌트\n"
    "- 그림이 하나씩 지나가는 동안 정해진 것만 골라 눌러야 합니다.\n"
    "- 계속 집중을 유지하는 힘(지속주의)과, 아닌 것에는 손을 멈추는 힘(참는 힘)을\n"
    "  함께 쓰는 형태입니다.\n"
    "- 놓치는 것과 잘못 누르는 것을 따로 세어 알려 드립니다.\n"
    "\n"
    "조작 방법\n"
    "- 시작 전에 '어떤 그림이 나올 때 누를지' 알려 드립니다.\n"
    "- 그림이 하나씩 지나갑니다. 그 그림이 나오면 화면 아무 곳이나 누르거나\n"
    "  스페이스를 누르세요.\n"
    "- 다른 그림일 때는 누르지 마시고 그냥 지나가게 두세요.\n"
    "- 단계가 오르면 장수가 늘고 지나가는 속도가 조금 빨라집니다.\n"
    "\n"
    "이 게임은 인지 훈련을 돕는 도구이며, 치매를 진단하거나 치료하지 않습니다.\n"
    "특정 기관의 검사나 프로그램과는 관련이 없습니다.\n"
    "자세한 참고 연구는 함께 들어 있는 RESEARCH_BASIS.md 에 적어 두었습니다.\n";

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 18> TRANSLATIONS{{
    {"press_space", "화면을 눌러 시작하세요"},
    {"controls", GAME_SUBTITLE},
    {"level", "단계"},
    {"question", "장"},
    {"score", "맞춘 수"},
    {"study_hint", "연구 힌트"},
    {"paper_basis", PAPER_BASIS},
    {"watch_now", "이 그림이 나오면 누르세요."},
    {"pick_answer", "그림이 나오면 누르세요."},
    {"correct", "잘 누르셨습니다."},
    {"wrong", "이건 아닙니다."},
    {"complete", "한 차례를 마쳤습니다."},
    {"all_complete", "모든 단계를 마쳤습니다."},
    {"next_level", "화면을 누르면 다음 단계로 갑니다."},
    {"menu", "화면을 누르면 처음 화면으로 돌아갑니다."},
    {"press_i", "I: 게임 안내"},
    {"license_title", "게임 안내"},
    {"press_esc", "ESC 또는 화면 터치로 처음 화면으로 돌아갑니다."},
}};

class LanguageManager {
 public:
  std::string current_language = "ko";

  // The text of `key`, or the key itself when the table lacks it.
  std::string get_text(std::string_view key) const;
  std::string_view get_title() const { return GAME_TITLE; }
  std::string_view get_subtitle() const { return GAME_SUBTITLE; }
  std::string_view get_license_text() const { return LICENSE_TEXT; }
  std::string_view get_current_language() const { return "ko"; }
  // There is one language; this keeps it and says so.
  std::string_view toggle_language();
};

}  // namespace orchard
