// lumen's own catalogue in Korean: the texts every game of the series shows
// alike, by key. A game's catalogue of the same language lies over it
// (lumen::game_catalogue): a key the game writes too is the game's. The keys
// name their place: "records." (the names on disk of the import folder and
// its files, which a player's records keep, so they never change), "page."
// (the browser's host page: its records, storage and import texts), "import."
// (what the desktop says of the records it takes in), "report." (기록 보기's
// words, dates and times), "installer." (the Windows installer's pages) and
// "notices." (the third-party notices' own words). A text's {name} is filled in where it is
// shown.
#pragma once

#include <array>

#include "core/text_catalogue.h"

namespace lumen {

inline constexpr auto SERIES_TEXTS_KO = std::to_array<TextEntry>({
    // The folder inside the log folder that waits for another device's logs, its two folders
    // for the files taken and those that could not be, and the file of each start's result.
    {"records.import_folder", "가져올 기록"},
    {"records.imported_folder", "가져온 파일"},
    {"records.not_imported_folder", "가져오지 못한 파일"},
    {"records.import_result_file", "가져오기 결과.txt"},
    // The browser's host page: leaving, the research and notices pages' way back, 지난 기록 보기,
    // loading, the store, the backup and the import.
    {"page.leave", "그만하기"},
    {"page.start", "시작하기"},
    {"page.research_back", "게임으로 돌아가기"},
    {"page.research_table", "표 {n}"},
    {"page.notices_link", "저작권 안내"},
    {"page.report_open", "지난 기록 보기"},
    {"page.download_sessions", "기록 내려받기"},
    {"page.report_label", "지난 기록"},
    {"page.report_close", "메뉴로 돌아가기"},
    {"page.report_print", "인쇄하기"},
    {"page.reload", "다시 불러오기"},
    {"page.loading", "게임을 불러오는 중입니다. 잠시만 기다려 주세요."},
    {"page.load_failed", "게임을 불러오지 못했습니다. 페이지를 새로 고쳐 주세요."},
    {"page.stopped", "게임이 멈췄습니다. 페이지를 새로 고쳐 주세요."},
    {"page.too_old",
     "이 브라우저에서는 게임을 열 수 없습니다. 브라우저를 최신 버전으로 업데이트한 뒤 다시 열어 "
     "주세요."},
    {"page.no_log", "아직 저장된 기록이 없습니다. 게임을 한 번 해 보신 뒤에 내려받을 수 있습니다."},
    {"page.log_saved", "기록 파일을 내려받았습니다."},
    {"page.log_unreadable", "지금은 저장된 기록을 불러올 수 없습니다. 잠시 뒤에 다시 해 보세요."},
    {"page.storage_unavailable",
     "지금은 기록을 저장하지 못하고 있습니다. 게임은 그대로 하실 수 있고, 저장할 수 있게 되면 "
     "그동안의 기록을 저장합니다."},
    {"page.storage_full",
     "저장 공간이 가득 차서 지금은 기록을 저장하지 못하고 있습니다. 게임은 그대로 하실 수 "
     "있습니다."},
    {"page.storage_refused",
     "이 창에서는 브라우저가 기록 저장을 막고 있어 기록이 남지 않습니다. 게임은 그대로 하실 수 "
     "있습니다."},
    {"page.storage_evicted",
     "브라우저가 저장 공간을 비우면서 지난 기록을 지웠습니다. 새 기록은 다시 저장합니다."},
    {"page.backup", "기록 모두 내려받기"},
    {"page.backup_file", "{title} 기록 {date}.zip"},
    {"page.backup_saved", "기록을 모두 한 파일에 담아 내려받았습니다. 잘 보관해 두세요."},
    {"page.backup_busy", "기록을 파일에 담는 중입니다. 잠시만 기다려 주세요."},
    {"page.backup_last", "마지막으로 모두 내려받은 날: {date}"},
    {"page.backup_date", "{year}년 {month}월 {day}일"},
    {"page.keep_hint",
     "이 브라우저는 기록을 지울 수도 있습니다. 홈 화면에 추가해 두시거나 '기록 모두 내려받기'로 "
     "파일을 받아 보관해 주세요."},
    {"page.import", "기록 가져오기"},
    {"page.import_busy", "기록을 가져오는 중입니다. 잠시만 기다려 주세요."},
    {"page.import_added", "기록 {n}회를 새로 가져왔습니다."},
    {"page.import_none_added", "새로 가져온 기록은 없습니다."},
    {"page.import_already", "{n}회는 이미 있던 기록입니다."},
    {"page.import_skipped", "읽을 수 없는 줄 {n}개는 건너뛰었습니다."},
    {"page.import_refused", "가져오지 않은 파일: {file} ({reason})"},
    {"page.refused_not_log", "이 게임의 기록 파일이 아닙니다"},
    {"page.refused_empty", "빈 파일입니다"},
    {"page.refused_too_big", "파일이 너무 큽니다"},
    {"page.refused_formula", "계산식처럼 보이는 칸이 있어 안전을 위해 받지 않았습니다"},
    {"page.refused_no_logs", "이 게임의 기록이 들어 있지 않습니다"},
    {"page.refused_unreadable", "파일을 읽을 수 없습니다"},
    {"page.import_failed",
     "지금은 기록을 저장할 수 없어 가져오지 못했습니다. 잠시 뒤에 다시 해 보세요."},
    {"page.device_unknown", "다른 기기"},
    // What the desktop says about the records it takes in from the import folder: in that
    // folder's result file, and, the hint, in 기록 보기. {n}, {file}, {reason}, {device}, {folder}
    // and {time} are filled in.
    {"import.heading", "{time} 가져오기"},
    {"import.added", "기록 {n}회를 새로 가져왔습니다."},
    {"import.there", "{n}회는 이미 있던 기록입니다."},
    {"import.nothing_new", "새로 가져온 기록은 없습니다."},
    {"import.failed",
     "지금은 기록을 저장할 수 없어 가져오지 못했습니다. 잠시 뒤에 다시 해 보세요."},
    {"import.skipped", "읽을 수 없는 줄 {n}개는 건너뛰었습니다."},
    {"import.from_device", "{device}에서 만든 백업"},
    {"import.refused", "가져오지 못했습니다. {reason}"},
    {"import.later", "지금은 기록을 저장하지 못해 다음에 게임을 시작할 때 다시 가져옵니다."},
    {"import.stopped",
     "게임을 마쳐서 가져오기를 멈췄습니다. 다음에 게임을 시작할 때 이어서 가져옵니다."},
    {"import.unreadable", "파일을 열거나 읽을 수 없습니다."},
    {"import.empty", "빈 파일입니다."},
    {"import.too_large", "파일이 너무 큽니다. 300MB가 넘는 파일은 가져오지 않습니다."},
    {"import.not_log", "이 게임의 기록 파일이 아닙니다."},
    {"import.other_game", "다른 게임의 기록입니다."},
    {"import.formula",
     "계산식으로 읽힐 수 있는 칸이 있어, 안전을 위해 이 파일은 하나도 가져오지 않았습니다."},
    {"import.not_zip", "압축 파일이 손상되어 열 수 없습니다."},
    {"import.no_logs", "압축 파일 안에 이 게임의 기록이 없습니다."},
    {"import.torn",
     "파일이 끝까지 저장되지 않았거나 손상되었습니다. 아무것도 가져오지 않았습니다. 처음 파일을 "
     "다시 받아 주세요."},
    {"import.unsupported", "이 게임이 읽을 수 없는 방식으로 압축된 파일입니다."},
    {"import.many_people",
     "여러 사람의 기록이 한 파일에 담겨 있습니다. 이 컴퓨터에는 한 사람의 기록만 가져올 수 있으니, "
     "그 사람의 이름이 붙은 기록 파일을 가져오세요."},
    {"import.origins_added", "기록 {n}회가 어느 기기에서 왔는지 가져왔습니다."},
    {"import.results_file", "이전에 기록을 가져온 결과를 적은 파일입니다. 가져올 기록은 없습니다."},
    {"import.hint",
     "다른 기기의 기록(백업 파일이나 CSV 파일)을 함께 보려면, 그 파일을 아래 폴더에 넣고 게임을 "
     "다시 시작하세요."},
    {"import.summary",
     "기록 가져오기: 파일 {files}개, 새 기록 {added}회, 이미 있던 기록 {there}회, 가져오지 못한 "
     "파일 {refused}개"},
    // The progress report 기록 보기: its file's name, its page, its words, dates and times.
    {"report.file_name", "기록 보기"},
    {"report.page_title", "{title} 기록 보기"},
    {"report.noscript", "기록을 보려면 자바스크립트를 켜 주세요."},
    {"report.heading", "기록 보기"},
    {"report.subtitle", "{title} 연습 기록"},
    {"report.print", "인쇄하기"},
    {"report.empty_title", "아직 기록이 없습니다."},
    {"report.empty_text", "게임을 한 번 하시면 여기에 기록이 나타납니다."},
    {"report.weekday_0", "일"},
    {"report.weekday_1", "월"},
    {"report.weekday_2", "화"},
    {"report.weekday_3", "수"},
    {"report.weekday_4", "목"},
    {"report.weekday_5", "금"},
    {"report.weekday_6", "토"},
    {"report.date", "{year}년 {month}월 {day}일 ({weekday})"},
    {"report.date_plain", "{year}년 {month}월 {day}일"},
    {"report.clock_am", "오전 {hour}:{minute}"},
    {"report.clock_pm", "오후 {hour}:{minute}"},
    {"report.seconds", "{n}초"},
    {"report.minutes", "{n}분"},
    {"report.times", "{n}번"},
    {"report.origin", "다른 기기"},
    {"report.origin_device", "다른 기기 · {device}"},
    {"report.status_completed", "끝까지 마침"},
    {"report.status_stopped", "중간에 멈춤"},
    {"report.chart_year", "{year}년"},
    {"report.year", "{year}년 ({n}번)"},
    {"report.date_column", "날짜"},
    {"report.ended_column", "끝난 방식"},
    {"report.notice",
     "이 기록은 진단이 아닙니다. 그날의 컨디션, 잠, 기기에 따라 달라질 수 있습니다. 기억력이나 "
     "주의력이 걱정되시면 의사나 전문가와 상담해 주세요."},
    {"report.skipped", "읽을 수 없거나 이 게임의 것이 아닌 줄은 빼고 보여 드립니다: {parts}."},
    {"report.skipped_sessions", "게임 기록 {n}줄"},
    // The Windows installer: its caption ({title} and {version} filled in), the uninstaller's
    // word on the records, and the name NSIS knows the language of its pages by. Its shortcut to
    // 기록 보기 is named report.file_name, as the Linux menu entry's action is.
    {"installer.caption", "{title} {version} 설치"},
    {"installer.uninstall_keeps_records",
     "게임 기록은 지우지 않고 그대로 둡니다. 다시 설치하면 지난 기록을 이어서 볼 수 있습니다."},
    {"installer.nsis_language", "Korean"},
    // The third-party notices (tools/make-notices), beside their English: the title, the opening
    // ({game} and {licence} filled in, a line break where a line ends), and the words before the
    // list of components, a component's version and the parts of it the program holds.
    {"notices.title", "함께 쓴 프로그램의 저작권 안내"},
    {"notices.intro",
     "이 게임의 프로그램에는 아래의 다른 프로그램과 글꼴이 함께 들어 있습니다.\n"
     "구성 요소마다 이름, 버전, 프로그램에 들어 있는 부분, 그리고 저작권과 사용 허락\n"
     "조건(Debian이 배포하는 copyright 파일의 원문)을 싣습니다. 조건이 가리키는\n"
     "/usr/share/common-licenses/ 의 사용 허락 문서는 맨 끝에 모두 실었습니다.\n"
     "게임 자체({game})의 사용 허락 조건은 {licence}이며, 바로 아래에 싣습니다."},
    {"notices.components", "구성 요소"},
    {"notices.version", "버전"},
    {"notices.parts", "들어 있는 부분"},
});

// The language's code, as a page's lang, a manifest's and a session log's
// language column give it.
inline constexpr TextTable SERIES_KO{"ko", SERIES_TEXTS_KO};

}  // namespace lumen
