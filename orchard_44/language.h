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

// The texts of the browser's host page around the game (web/): its menu, its
// notices and its controls, with the page's own wording. The page takes them
// from the build's facts (tools/game_facts.cpp); "kicker_*" are its captions
// for the game's three dialogs.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 58> PAGE_TEXTS{{
    {"app_description", "그림을 보고 정해진 그림이 나올 때만 누르는 주의력 훈련 게임"},
    {"canvas_label", "게임 화면"},
    {"leave", "그만하기"},
    {"turn_hint", "기기를 가로로 돌리면 그림이 더 크게 보입니다."},
    {"subtitle", GAME_SUBTITLE},
    {"start", "시작하기"},
    {"howto_title", "이렇게 해 보세요"},
    {"howto_1", "시작하면 찾을 그림을 먼저 보여 드립니다."},
    {"howto_2",
     "그림이 하나씩 지나갑니다. 그 그림이 나오면 화면을 누르거나 스페이스바를 누르세요."},
    {"howto_3", "다른 그림일 때는 누르지 말고 그냥 지나가게 두세요."},
    {"howto_4", "단계가 오를수록 그림이 많아지고 조금 빨라집니다."},
    {"disclaimer", "이 게임은 인지 훈련을 돕는 도구이며, 치매를 진단하거나 치료하지 않습니다."},
    {"research_link", "이 게임의 바탕이 된 연구 읽기"},
    {"notices_link", "저작권 안내"},
    {"report_open", "지난 기록 보기"},
    {"download_sessions", "기록 내려받기"},
    {"download_pictures", "그림별 기록 내려받기"},
    {"report_label", "지난 기록"},
    {"report_close", "메뉴로 돌아가기"},
    {"report_print", "인쇄하기"},
    {"reload", "다시 불러오기"},
    {"loading", "게임을 불러오는 중입니다. 잠시만 기다려 주세요."},
    {"load_failed", "게임을 불러오지 못했습니다. 페이지를 새로 고쳐 주세요."},
    {"stopped", "게임이 멈췄습니다. 페이지를 새로 고쳐 주세요."},
    {"too_old",
     "이 브라우저에서는 게임을 열 수 없습니다. 브라우저를 최신 버전으로 업데이트한 뒤 다시 열어 "
     "주세요."},
    {"no_log", "아직 저장된 기록이 없습니다. 게임을 한 번 해 보신 뒤에 내려받을 수 있습니다."},
    {"log_saved", "기록 파일을 내려받았습니다."},
    {"log_unreadable", "지금은 저장된 기록을 불러올 수 없습니다. 잠시 뒤에 다시 해 보세요."},
    {"storage_unavailable",
     "지금은 기록을 저장하지 못하고 있습니다. 게임은 그대로 하실 수 있고, 저장할 수 있게 되면 "
     "그동안의 "
     "기록을 저장합니다."},
    {"storage_full",
     "저장 공간이 가득 차서 지금은 기록을 저장하지 못하고 있습니다. 게임은 그대로 하실 수 "
     "있습니다."},
    {"storage_refused",
     "이 창에서는 브라우저가 기록 저장을 막고 있어 기록이 남지 않습니다. 게임은 그대로 하실 수 "
     "있습니다."},
    {"storage_evicted",
     "브라우저가 저장 공간을 비우면서 지난 기록을 지웠습니다. 새 기록은 다시 저장합니다."},
    {"backup", "기록 모두 내려받기"},
    {"backup_file", "{title} 기록 {date}.zip"},
    {"backup_saved", "기록을 모두 한 파일에 담아 내려받았습니다. 잘 보관해 두세요."},
    {"backup_busy", "기록을 파일에 담는 중입니다. 잠시만 기다려 주세요."},
    {"backup_last", "마지막으로 모두 내려받은 날: {date}"},
    {"backup_date", "{year}년 {month}월 {day}일"},
    {"keep_hint",
     "이 브라우저는 기록을 지울 수도 있습니다. 홈 화면에 추가해 두시거나 '기록 모두 "
     "내려받기'로 파일을 받아 보관해 주세요."},
    {"import", "기록 가져오기"},
    {"import_busy", "기록을 가져오는 중입니다. 잠시만 기다려 주세요."},
    {"import_added", "기록 {n}회를 새로 가져왔습니다."},
    {"import_none_added", "새로 가져온 기록은 없습니다."},
    {"import_already", "{n}회는 이미 있던 기록입니다."},
    {"import_pictures", "그림별 기록 {n}줄을 함께 가져왔습니다."},
    {"import_skipped", "읽을 수 없는 줄 {n}개는 건너뛰었습니다."},
    {"import_refused", "가져오지 않은 파일: {file} ({reason})"},
    {"refused_not_log", "이 게임의 기록 파일이 아닙니다"},
    {"refused_empty", "빈 파일입니다"},
    {"refused_too_big", "파일이 너무 큽니다"},
    {"refused_formula", "계산식처럼 보이는 칸이 있어 안전을 위해 받지 않았습니다"},
    {"refused_no_logs", "이 게임의 기록이 들어 있지 않습니다"},
    {"refused_unreadable", "파일을 읽을 수 없습니다"},
    {"import_failed",
     "지금은 기록을 저장할 수 없어 가져오지 못했습니다. 잠시 뒤에 다시 해 보세요."},
    {"device_unknown", "다른 기기"},
    {"kicker_level_complete", "단계 완료"},
    {"kicker_game_complete", "모두 완료"},
    {"kicker_guide", "안내"},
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

// What the desktop says about the records it takes in from the folder
// "가져올 기록" (orchard_44/log_import): in that folder's result file, and,
// the hint, in 기록 보기. {n}, {file}, {reason}, {device}, {folder} and
// {time} are filled in.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 20> IMPORT_TEXTS{{
    {"import_heading", "{time} 가져오기"},
    {"import_added", "기록 {n}회를 새로 가져왔습니다."},
    {"import_there", "{n}회는 이미 있던 기록입니다."},
    {"import_nothing_new", "새로 가져온 기록은 없습니다."},
    {"import_rows_added", "그림별 기록 {n}줄을 새로 가져왔습니다."},
    {"import_skipped", "읽을 수 없는 줄 {n}개는 건너뛰었습니다."},
    {"import_from_device", "{device}에서 만든 백업"},
    {"import_refused", "가져오지 못했습니다. {reason}"},
    {"import_later", "지금은 기록을 저장하지 못해 다음에 게임을 시작할 때 다시 가져옵니다."},
    {"import_stopped",
     "게임을 마쳐서 가져오기를 멈췄습니다. 다음에 게임을 시작할 때 이어서 가져옵니다."},
    {"import_unreadable", "파일을 열거나 읽을 수 없습니다."},
    {"import_empty", "빈 파일입니다."},
    {"import_too_large", "파일이 너무 큽니다. 300MB가 넘는 파일은 가져오지 않습니다."},
    {"import_not_log", "이 게임의 기록 파일이 아닙니다."},
    {"import_other_game", "다른 게임의 기록입니다."},
    {"import_formula",
     "계산식으로 읽힐 수 있는 칸이 있어, 안전을 위해 이 파일은 하나도 가져오지 않았습니다."},
    {"import_not_zip", "압축 파일이 손상되어 열 수 없습니다."},
    {"import_no_logs", "압축 파일 안에 이 게임의 기록이 없습니다."},
    {"import_hint",
     "다른 기기의 기록(백업 파일이나 CSV 파일)을 함께 보려면, 그 파일을 아래 폴더에 넣고 게임을 "
     "다시 시작하세요."},
    {"import_summary",
     "기록 가져오기: 파일 {files}개, 새 기록 {added}회, 이미 있던 기록 {there}회, "
     "가져오지 못한 파일 {refused}개"},
}};

// The text of `key` in IMPORT_TEXTS, or the key itself.
std::string import_text(std::string_view key);

}  // namespace orchard
