// Every text 짝수 누르기 shows, by key, in Korean (its only language).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace even_game {

struct TextEntry {
  std::string_view key;
  std::string_view text;
};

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
};

inline std::string_view text(std::string_view key) {
  for (const auto& [k, t] : TEXTS)
    if (k == key) return t;
  throw std::out_of_range("no text " + std::string(key));
}

}  // namespace even_game
