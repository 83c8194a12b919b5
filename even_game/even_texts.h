// Every text 짝수 누르기 shows, by key, in Korean (its only language).
#pragma once

#include <string_view>

#include "core/text_catalogue.h"

namespace even_game {

using lumen::TextEntry;

// Pairs of key and text, looked up by key through text(). Keys beginning with "page." belong to
// the host page around the game, and the rest to the game and its records. A word in braces, such
// as {n} in page.import_added or {file} and {reason} in page.import_refused, marks a place for a
// value, so a reworded text has to keep it spelled the same. The how-to lines state the rules as
// plain words (numbers 1 to 9, evens 2, 4, 6, 8, twelve numbers a round) and do not follow a
// change in the game. "start" and "page.start" read alike but are separate entries.
inline constexpr TextEntry TEXTS[] = {
    {"title", "짝수 누르기"},
    {"menu_line", "숫자가 하나씩 지나갑니다. 짝수가 보일 때만 누르세요."},
    {"start", "시작하기"},
    {"start_line", "시작하려면 스페이스 키를 누르거나 화면을 누르세요."},
    {"running_line", "짝수일 때만 누르세요"},
    {"position", "숫자"},
    {"summary_title", "한 판이 끝났습니다"},
    {"summary_hits", "짝수에 누른 횟수"},
    {"summary_misses", "짝수를 놓친 횟수"},
    {"summary_false_presses", "홀수에 누른 횟수"},
    {"summary_next", "메뉴로"},
    {"summary_line", "누르면 메뉴로 돌아갑니다."},
    {"report_title", "짝수 누르기 기록"},
    {"report_empty", "아직 기록이 없습니다."},
    {"report_started", "시작한 때"},
    {"report_status", "결과"},
    {"report_right", "맞게 한 것"},
    {"report_wrong", "틀린 것"},
    {"status_completed", "마침"},
    {"status_stopped", "그만둠"},
    // The series' page around the game (its menu, records and notices).
    {"page.app_description", "숫자를 보고 짝수일 때만 누르는 짧은 연습"},
    {"page.canvas_label", "숫자 판"},
    {"page.leave", "그만두기"},
    {"page.turn_hint", "화면을 가로로 두면 숫자가 더 크게 보입니다."},
    {"page.subtitle", "짝수가 보일 때만 눌러 보세요."},
    {"page.start", "시작하기"},
    {"page.howto_title", "하는 방법"},
    {"page.howto_1", "1부터 9까지의 숫자가 하나씩 가운데에 나옵니다."},
    {"page.howto_2", "짝수(2, 4, 6, 8)가 보이면 화면이나 스페이스 키를 누르세요."},
    {"page.howto_3", "홀수일 때는 누르지 말고 기다리세요."},
    {"page.howto_4", "숫자 12개가 지나가면 결과를 보여 드립니다."},
    {"page.disclaimer", "시험용으로 만든 짧은 연습입니다."},
    {"page.research_link", "참고 자료"},
    {"page.notices_link", "저작권 안내"},
    {"page.research_back", "게임으로 돌아가기"},
    {"page.research_table", "표 {n}"},
    {"page.report_open", "지난 기록 보기"},
    {"page.download_sessions", "기록 파일 받기"},
    {"page.download_pictures", "자세한 기록 파일 받기"},
    {"page.report_label", "지난 기록"},
    {"page.report_close", "메뉴로"},
    {"page.report_print", "인쇄"},
    {"page.reload", "다시 열기"},
    {"page.loading", "불러오고 있습니다. 잠시 기다려 주세요."},
    {"page.load_failed", "불러오지 못했습니다. 페이지를 새로 고쳐 주세요."},
    {"page.stopped", "멈추었습니다. 페이지를 새로 고쳐 주세요."},
    {"page.too_old", "이 브라우저로는 열 수 없습니다. 브라우저를 새 버전으로 바꾼 뒤 열어 주세요."},
    {"page.no_log", "아직 남은 기록이 없습니다. 한 판 해 보신 뒤에 받을 수 있습니다."},
    {"page.log_saved", "기록 파일을 받았습니다."},
    {"page.log_unreadable", "지금은 기록을 읽을 수 없습니다. 조금 뒤에 다시 해 보세요."},
    {"page.storage_unavailable",
     "지금은 기록을 남기지 못하고 있습니다. 남길 수 있게 되면 그동안의 기록을 남깁니다."},
    {"page.storage_full", "저장 공간이 차서 지금은 기록을 남기지 못하고 있습니다."},
    {"page.storage_refused", "이 창에서는 브라우저가 기록을 남기지 못하게 하고 있습니다."},
    {"page.storage_evicted", "브라우저가 지난 기록을 지웠습니다. 새 기록은 다시 남깁니다."},
    {"page.backup", "모든 기록 받기"},
    {"page.backup_file", "{title} 기록 {date}.zip"},
    {"page.backup_saved", "모든 기록을 한 파일로 받았습니다."},
    {"page.backup_busy", "기록을 파일로 묶고 있습니다. 잠시 기다려 주세요."},
    {"page.backup_last", "모든 기록을 마지막으로 받은 날: {date}"},
    {"page.backup_date", "{year}년 {month}월 {day}일"},
    {"page.keep_hint",
     "이 브라우저는 기록을 지울 수 있습니다. 홈 화면에 추가하시거나 모든 기록을 받아 두세요."},
    {"page.import", "기록 넣기"},
    {"page.import_busy", "기록을 넣고 있습니다. 잠시 기다려 주세요."},
    {"page.import_added", "기록 {n}회를 넣었습니다."},
    {"page.import_none_added", "새로 넣은 기록은 없습니다."},
    {"page.import_already", "{n}회는 이미 있었습니다."},
    {"page.import_pictures", "자세한 기록 {n}줄도 넣었습니다."},
    {"page.import_skipped", "읽지 못한 줄 {n}개는 넘겼습니다."},
    {"page.import_refused", "넣지 않은 파일: {file} ({reason})"},
    {"page.refused_not_log", "이 연습의 기록 파일이 아닙니다"},
    {"page.refused_empty", "비어 있는 파일입니다"},
    {"page.refused_too_big", "너무 큰 파일입니다"},
    {"page.refused_formula", "계산식 같은 칸이 있어 받지 않았습니다"},
    {"page.refused_no_logs", "이 연습의 기록이 없습니다"},
    {"page.refused_unreadable", "읽을 수 없는 파일입니다"},
    {"page.import_failed", "지금은 기록을 남길 수 없어 넣지 못했습니다. 조금 뒤에 다시 해 보세요."},
    {"page.device_unknown", "다른 기기"},
};

// The series' lookup: a key missing from the table does not compile where
// the lookup is a constant, and throws where it is not.
constexpr std::string_view text(std::string_view key) { return lumen::text_of(TEXTS, key); }

}  // namespace even_game
