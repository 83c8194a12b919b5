// Every text of its own 짝수 누르기 shows, by key, in Korean (its only
// language); the series' Korean texts lie under them.
#pragma once

#include <string_view>

#include "core/text_catalogue.h"

namespace even_game {

using lumen::TextEntry;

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
    // The series' page around the game: what is this game's own (the series'
    // catalogue, lumen/core/texts_ko.h, gives its records, storage and import texts).
    {"page.app_description", "숫자를 보고 짝수일 때만 누르는 짧은 연습"},
    {"page.canvas_label", "숫자 판"},
    {"page.turn_hint", "화면을 가로로 두면 숫자가 더 크게 보입니다."},
    {"page.subtitle", "짝수가 보일 때만 눌러 보세요."},
    {"page.howto_title", "하는 방법"},
    {"page.howto_1", "1부터 9까지의 숫자가 하나씩 가운데에 나옵니다."},
    {"page.howto_2", "짝수(2, 4, 6, 8)가 보이면 화면이나 스페이스 키를 누르세요."},
    {"page.howto_3", "홀수일 때는 누르지 말고 기다리세요."},
    {"page.howto_4", "숫자 12개가 지나가면 결과를 보여 드립니다."},
    {"page.disclaimer", "시험용으로 만든 짧은 연습입니다."},
    {"page.research_link", "참고 자료"},
    {"page.download_pictures", "자세한 기록 파일 받기"},
    {"page.import_pictures", "자세한 기록 {n}줄도 넣었습니다."},
};

inline constexpr lumen::TextTable TEXTS_TABLE{"ko", TEXTS};

// The series' lookup: a key missing from the table does not compile where
// the lookup is a constant, and throws where it is not.
constexpr std::string_view text(std::string_view key) { return lumen::text_of(TEXTS, key); }

}  // namespace even_game
