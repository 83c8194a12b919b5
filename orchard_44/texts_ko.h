// The game's texts in Korean, the only language a player can choose: every
// text a player or a family sees, by key, over the series' own Korean texts
// (lumen/core/texts_ko.h), which give the rest of the page's, the import's and
// the report's. The screens' keys are those the
// screens ask for; the other keys name their place: "board.", "picture."
// (a picture's shown name, by its file and log name), "dialog." (the
// browser's dialogs), "banner.", "page." (the browser's host page),
// "import." (the desktop's import of other devices' records) and "report."
// (기록 보기). A text's {name} is filled in where it is shown.
#pragma once

#include <array>

#include "core/text_catalogue.h"

namespace orchard {

inline constexpr auto TEXTS_KO = std::to_array<lumen::TextEntry>({
    // The game's title and subtitle (the window's caption, the banner), and
    // the guide screen's text: 18 lines, each ended by a line break.
    {"title", "그림 파수꾼"},
    {"subtitle", "정해진 그림이 나올 때만 눌러 보세요."},
    {"license_text",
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
     "자세한 참고 연구는 함께 들어 있는 RESEARCH_BASIS.md 에 적어 두었습니다.\n"},
    // The screens' short texts (TRANSLATIONS), by the keys the screens ask for.
    {"press_space", "화면을 눌러 시작하세요"},
    {"controls", "정해진 그림이 나올 때만 눌러 보세요."},
    {"level", "단계"},
    {"question", "장"},
    {"score", "맞춘 수"},
    {"study_hint", "연구 힌트"},
    {"paper_basis", "지속주의·참는 힘 훈련 · 관련 연구를 참고했습니다"},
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
    // LanguageManager::toggle_language's notice (no screen asks for it).
    {"language_notice", "한글 안내를 사용합니다."},
    // The board: the instruction beside the target picture, the hint while the pictures run, the
    // two summary lines of a round.
    {"board.ready_instruction", "이 그림이 나오면 눌러 주세요.\n준비되면 화면을 누르세요."},
    {"board.hint_prefix", "찾는 그림: "},
    {"board.summary_hits", "맞게 누른 것 {hits} / {targets}"},
    {"board.summary_misses", "놓친 것 {misses} · 잘못 누른 것 {false_presses}"},
    // The names the pictures are shown by, keyed by their file and log name (ICON_POOL).
    {"picture.사과", "사과"},
    {"picture.우산", "우산"},
    {"picture.가위", "가위"},
    {"picture.열쇠", "열쇠"},
    {"picture.컵", "컵"},
    {"picture.모자", "모자"},
    {"picture.책", "책"},
    {"picture.숟가락", "숟가락"},
    {"picture.주전자", "주전자"},
    {"picture.빗자루", "빗자루"},
    {"picture.신발", "신발"},
    {"picture.부채", "부채"},
    {"picture.냄비", "냄비"},
    {"picture.전화기", "전화기"},
    // The browser's dialogs: their captions (the page shows its own for these), titles, bodies and
    // buttons.
    {"dialog.main", "메인으로"},
    {"dialog.guide_kicker", "GUIDE"},
    {"dialog.guide_title", "게임 안내"},
    {"dialog.guide_body", "메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다."},
    {"dialog.round_kicker", "ROUND CLEAR"},
    {"dialog.round_title", "단계를 마쳤습니다"},
    {"dialog.round_body", "다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다."},
    {"dialog.round_next", "다음 단계"},
    {"dialog.last_round_title", "마지막 단계를 마쳤습니다"},
    {"dialog.last_round_body", "버튼이나 스페이스바로 마무리 화면으로 넘어갑니다."},
    {"dialog.last_round_next", "마무리 보기"},
    {"dialog.complete_kicker", "COMPLETE"},
    {"dialog.complete_title", "모든 단계를 마쳤습니다"},
    {"dialog.complete_body", "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다."},
    // The start-up banner's line before the platform's name.
    {"banner.platform", "현재 플랫폼: "},
    // The browser's host page around the game: its menu, notices and controls; "kicker_*" are its
    // captions for the game's three dialogs.
    {"page.app_description", "그림을 보고 정해진 그림이 나올 때만 누르는 주의력 훈련 게임"},
    {"page.canvas_label", "게임 화면"},
    {"page.turn_hint", "기기를 가로로 돌리면 그림이 더 크게 보입니다."},
    {"page.subtitle", "정해진 그림이 나올 때만 눌러 보세요."},
    {"page.howto_title", "이렇게 해 보세요"},
    {"page.howto_1", "시작하면 찾을 그림을 먼저 보여 드립니다."},
    {"page.howto_2",
     "그림이 하나씩 지나갑니다. 그 그림이 나오면 화면을 누르거나 스페이스바를 누르세요."},
    {"page.howto_3", "다른 그림일 때는 누르지 말고 그냥 지나가게 두세요."},
    {"page.howto_4", "단계가 오를수록 그림이 많아지고 조금 빨라집니다."},
    {"page.disclaimer",
     "이 게임은 인지 훈련을 돕는 도구이며, 치매를 진단하거나 치료하지 않습니다."},
    {"page.research_link", "이 게임의 바탕이 된 연구 읽기"},
    // The per-picture log's download and import (the series' page texts give the rest).
    {"page.download_pictures", "그림별 기록 내려받기"},
    {"page.import_pictures", "그림별 기록 {n}줄을 함께 가져왔습니다."},
    {"page.kicker_level_complete", "단계 완료"},
    {"page.kicker_game_complete", "모두 완료"},
    {"page.kicker_guide", "안내"},
    // What the desktop's import says of the per-picture rows it takes in (the series' import texts
    // give the rest).
    {"import.rows_added", "그림별 기록 {n}줄을 새로 가져왔습니다."},
    {"import.rows_with", "그림별 기록 {n}줄을 함께 가져왔습니다."},
    {"import.many_people",
     "여러 사람의 기록이 한 파일에 담겨 있습니다. 이 컴퓨터에는 한 사람의 기록만 가져올 수 있으니, "
     "그 사람의 기록 파일(‘그림 파수꾼 기록 이름 날짜.zip’)을 가져오세요."},
    // The progress report 기록 보기 (web/report/), on the desktop and in the browser: its words
    // of this game (the series' report texts give its page, dates and times).
    {"report.level_n", "{level}단계"},
    {"report.highlight_first", "처음 남기신 기록입니다."},
    {"report.highlight_best_again",
     "이번에도 지금까지 가장 높은 단계인 {level}단계까지 하셨습니다."},
    {"report.highlight_best", "이번에 오르신 {level}단계는 지금까지 가장 높은 단계입니다."},
    {"report.highlight_days", "지난 {span}일 가운데 {days}일 연습하셨습니다."},
    {"report.highlight_time_shorter",
     "이번 보통 반응 시간은 {median}로, 평소({usual})보다 짧았습니다."},
    {"report.highlight_time_usual",
     "이번 보통 반응 시간은 {median}로, 평소({usual})와 비슷합니다."},
    {"report.highlight_count", "{since}부터 모두 {sessions}번 하셨습니다."},
    {"report.latest_title", "가장 최근 기록"},
    {"report.highest_level", "가장 높은 단계"},
    {"report.hits", "맞게 누른 것"},
    {"report.share_of_targets", "찾는 그림의 {percent}"},
    {"report.misses", "놓친 것"},
    {"report.false_presses", "잘못 누른 것"},
    {"report.median_time", "보통 반응 시간"},
    {"report.time_range", "반응 시간의 범위"},
    {"report.none", "없음"},
    {"report.last_level_hits", "마지막 단계에서 맞게 누른 것"},
    {"report.totals_only", "이 기록에는 그림별 기록이 없어 합계만 보여 드립니다."},
    {"report.level_table", "단계별 결과"},
    {"report.level", "단계"},
    {"report.target", "찾는 그림"},
    {"report.charts_title", "지금까지의 변화"},
    {"report.charts_latest", "최근 {n}번의 기록입니다. 모든 기록은 아래 표에 있습니다."},
    {"report.charts_dates", "기록한 날짜와 시각이 아래에 적혀 있습니다."},
    {"report.chart_share", "찾는 그림을 맞게 누른 비율"},
    {"report.chart_false", "잘못 누른 횟수"},
    {"report.chart_time", "보통 반응 시간 (초)"},
    {"report.chart_time_caption",
     "점은 가운데 값이고, 세로 막대는 반응 시간의 가운데 절반이 들어가는 범위입니다."},
    {"report.chart_beyond",
     "↑ 표시는 너무 커서 그래프 맨 위에 걸쳐 그린 값입니다. 숫자는 실제 값입니다."},
    {"report.all_title", "모든 기록 (최근 것부터)"},
    {"report.all_label", "모든 기록"},
    {"report.years_hint", "지난해까지의 기록은 연도를 누르면 펼쳐집니다."},
    {"report.unknown_values",
     "\"-\"는 그림별 기록이 없어 알 수 없는 값입니다. 이런 기록에는 맞게 누른 것과 잘못 누른 것의 "
     "합계만 있습니다."},
    {"report.meanings_title", "각 항목의 뜻"},
    {"report.meaning_hits",
     "찾는 그림이 나왔을 때 누른 횟수입니다. 찾는 그림이 모두 몇 번 나왔는지와 함께 적었습니다."},
    {"report.meaning_misses", "찾는 그림이 지나갈 때까지 누르지 않은 횟수입니다."},
    {"report.meaning_false_presses",
     "다른 그림이 나왔을 때 누른 횟수입니다. 누르고 싶은 마음을 참는 힘과 관련이 있습니다."},
    {"report.meaning_median_time",
     "찾는 그림이 나타나고 누르기까지 걸린 시간의 가운데 값입니다. 빠르고 느린 몇 번에 크게 "
     "흔들리지 않습니다."},
    {"report.meaning_time_range",
     "반응 시간을 짧은 것부터 늘어놓았을 때 가운데 절반이 들어가는 범위로, 보통 반응 시간 아래와 "
     "그래프의 세로 막대로 보여 드립니다. 좁을수록 고르게 누른 것입니다."},
    {"report.meaning_highest_level",
     "그 게임에서 해 본 가장 높은 단계입니다. 단계가 오를수록 그림이 많아지고 빨라집니다."},
    {"report.skipped_pictures", "그림별 기록 {n}줄"},
    {"report.skipped_unjoined", "짝이 되는 게임 기록이 없는 그림별 기록 {n}줄"},
    // The Linux menu entry's search words, each ended by ";" (its name and comment are the title
    // and subtitle, its action's name report.file_name).
    {"desktop.keywords", "그림;주의;집중;게임;기록;"},
});

inline constexpr lumen::TextTable TEXTS_KO_TABLE{"ko", TEXTS_KO};

}  // namespace orchard
