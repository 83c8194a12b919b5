#!/usr/bin/env python3
"""Turns the measurements in build/bench/ into report.md (see tools/bench)."""
import gzip
import json
import pathlib
import statistics
import sys

out = pathlib.Path(sys.argv[1])
previous = json.loads(pathlib.Path(sys.argv[2]).read_text()) if len(sys.argv) > 2 else {}
web = pathlib.Path("build/web")
lines = []
say = lines.append


def mark(ok):
    return "met" if ok else "**missed**"


def frame_rows(path):
    """Medians by (mode, screen, font) from a Google Benchmark JSON report."""
    data = json.loads(path.read_text())
    rows = {}
    for b in data.get("benchmarks", []):
        if b.get("aggregate_name") == "median":
            mode, screen, font = b["run_name"].split("/")[:3]
            rows[(mode, screen, font)] = b
    return rows, data.get("context", {})


def frame_table(name, path, targets, modes):
    rows, context = frame_rows(path)
    if not rows:
        say(f"{name}: not available on this machine.\n")
        return
    fonts = sorted({k[2] for k in rows})
    screens = list(dict.fromkeys(k[1] for k in rows))
    for font in fonts:
        family = context.get(f"font_{font}", "")
        say(f"Font: {font} ({family}). CPU time per pass, median (ms); wall time in brackets.\n")
        before = previous.get(f"frame_cpu_ms_{font}", {})
        head = " | ".join(modes)
        say(f"| screen | previous report | {head} | target (composing pass) |")
        say("|---|---|" + "---|" * len(modes) + "---|")
        for screen in screens:
            cells = []
            for mode in modes:
                b = rows.get((mode, screen, font))
                cells.append(f"{b['cpu_time'] / 1000:.4f} ({b['real_time'] / 1000:.3f})" if b else "")
            target = targets.get(screen)
            compose = rows.get(("compose", screen, font))
            verdict = (f"≤ {target} ms: {mark(compose['cpu_time'] / 1000 <= target)}"
                       if target and compose else "")
            was = f"{before[screen]:.2f}" if screen in before else ""
            say(f"| {screen} | {was} | " + " | ".join(cells) + f" | {verdict} |")
        say("")


say("# Measurements\n")
say("Machine: 2 shared cores. Each figure says how it was taken; medians of repeated runs where "
    "the measurement repeats.\n")

say("## 1. Frame cost\n")
say("Google Benchmark of one complete pass (events, update, draw, present) per screen at "
    "1440 × 900 with the real pictures, in the font built into the program and in the system's "
    "Korean font (fontconfig's pick), median of the repetitions' means. `direct`: drawn straight "
    "into the window, as where no frame can be kept (and as every pass was before); `compose`: "
    "a pass in which something drawn changed, so the kept frame is composed again; `retained`: "
    "a pass that shows the kept frame again. Software renderer with SDL's dummy video driver "
    "(headless), which keeps the frame in the window's own pixels:\n")
targets = {s: 0.5 for s in ("menu", "ready_board", "running_board", "running_flash", "guide")}
targets.update({"level_complete": 1.0, "game_complete": 1.0})
frame_table("software", out / "frame-software.json", targets, ["direct", "compose", "retained"])
say("OpenGL renderer on Mesa's software rasteriser under Xvfb (no GPU on this machine), which "
    "keeps the frame in a target texture; an upper bound for the accelerated path:\n")
frame_table("opengl", out / "frame-opengl.json", {}, ["compose", "retained"])

say("## 2. Timing audit, desktop\n")
say("The real program's loop and clock under Xvfb, one level of each band with a press on every "
    "target; every present timestamped with the monotonic clock.\n")
td = json.loads((out / "timing-desktop.json").read_text())
iv, dev = td["interval_ms"], td["abs_deviation_ms"]
nominal = 1000 / 60
say(f"- Frames: {td['frames']}. Interval mean {iv['mean']:.4f} ms (nominal {nominal:.4f}; "
    f"{100 * (iv['mean'] - nominal) / nominal:+.3f} %, target within 0.1 %: "
    f"{mark(abs(iv['mean'] - nominal) / nominal <= 0.001)}), p50 {iv['p50']:.3f}, "
    f"p99 {iv['p99']:.3f}, max {iv['max']:.3f}; intervals over 20 ms: {iv['over_20ms']}.")
say(f"- |interval − 1/60 s|: p50 {dev['p50']:.3f} ms, p99 {dev['p99']:.3f} ms "
    f"(target ≤ 1 ms: {mark(dev['p99'] <= 1.0)}), max {dev['max']:.3f} ms.")
if previous:
    offs = ", ".join(f"{r['off_by_frames']:+.2f}" for r in td["rounds"])
    was = ", ".join(f"{v:+.2f}" for v in previous["desktop_rounds_off_by_frames"])
    worse = any(abs(r["off_by_frames"]) > max(1.0, abs(v)) for r, v in
                zip(td["rounds"], previous["desktop_rounds_off_by_frames"]))
    say(f"- Beside the previous report: rounds off by {offs} frames (previous {was}; "
        f"{'**worse**' if worse else 'not worse, or within a frame'}); interval mean "
        f"{iv['mean']:.3f} ms (previous {previous['desktop_interval_mean_ms']:.3f}); p99 of "
        f"|interval − 1/60 s| {dev['p99']:.2f} ms (previous "
        f"{previous['desktop_interval_p99_abs_deviation_ms']:.2f}); intervals over 20 ms "
        f"{iv['over_20ms']} (previous {previous['desktop_intervals_over_20ms']}).")
say("\n| level | pictures | nominal (frames / ms) | presented (ms) | off by (frames) | worst picture error (ms) |")
say("|---|---|---|---|---|---|")
for r in td["rounds"]:
    say(f"| {r['level']} | {r['pictures']} | {r['nominal_frames']} / {r['nominal_ms']:.1f} | "
        f"{r['presented_ms']:.1f} | {r['off_by_frames']:+.3f} ({mark(abs(r['off_by_frames']) <= 1)}) | "
        f"{r['worst_picture_error_ms']:.2f} |")
say("")

pictures = out / "pictures-desktop.json"
if pictures.exists():
    pr = json.loads(pictures.read_text())
    se, pl, sp = pr["shown_error_ms"], pr["press_to_record_ms"], pr["stamp_minus_push_ms"]
    say("Per-picture record, one first-band level through the real loop under Xvfb, every target "
        "pressed: each row's `shown_ms` (whole ms) against frames × 1000 / 60, and the presses put "
        "in SDL's queue right after the present that first shows a target.\n")
    say(f"- `shown_ms` − nominal over {pr['pictures']} pictures: mean {se['mean']:+.2f} ms, mean "
        f"|error| {se['mean_abs']:.2f} ms, worst {se['worst']:.2f} ms (frame pacing included); against "
        f"the presents as timed by the audit itself: mean {pr['against_presents_ms']['mean']:+.2f} "
        f"ms, worst {pr['against_presents_ms']['worst']:.2f} ms (the recording alone).")
    say(f"- Press to record (queue to the controller's record, {pr['presses']} presses): mean "
        f"{pl['mean']:.2f} ms, max {pl['max']:.2f} ms; the event's own stamp less the instant it "
        f"was queued: mean {sp['mean']:+.2f} ms (min {sp['min']:+.2f}, max {sp['max']:+.2f}), so "
        f"`response_ms` does not include the loop's wait.\n")

say("## 3. Timing audit, browser\n")
say("Headless Chromium (Debian's), one first-band level with the press that starts it; pass times "
    "noted by the game when the page asks for it, picture changes from the states handed to the "
    "page (each is handed over in the pass that draws it).\n")
tb = json.loads((out / "timing-browser.json").read_text())
say("| mode | callbacks / s | passes / s (previous) | round (ms, nominal 14983.3) | off by (frames; previous) | picture error p50 / max (ms) | pass interval p50 / p99 (ms) |")
say("|---|---|---|---|---|---|---|")
pps_before = previous.get("browser_passes_per_second", {})
off_before = previous.get("browser_round_off_by_frames", {})
for m in tb:
    pe, pi = m["picture_error_ms"], m["pass_interval_ms"]
    was_p = f" ({pps_before[m['mode']]:.2f})" if m["mode"] in pps_before else ""
    was_o = f"; {off_before[m['mode']]:+.1f}" if m["mode"] in off_before else ""
    say(f"| {m['mode']} | {m['callbacks_per_second']:.1f} | {m['passes_per_second']:.2f}{was_p} | "
        f"{m['round_ms']:.1f} | {m['round_off_frames']:+.2f}{was_o} | {pe['p50']:.1f} / {pe['max']:.1f} | "
        f"{pi['p50']:.2f} / {pi['p99']:.2f} |")
say("")
say("Main-thread time of the game's frame callbacks during the running round, the page's own "
    "calls (setState, consumeAction, focusCanvas) taken out; Chromium's software WebGL:\n")
say("| mode | ms per second | per callback p50 / p99 / max (ms) |")
say("|---|---|---|")
for m in tb:
    if "game_main_thread_ms_per_s" in m and "p50" in m.get("game_callback_ms", {}):
        c = m["game_callback_ms"]
        say(f"| {m['mode']} | {m['game_main_thread_ms_per_s']:.2f} | "
            f"{c['p50']:.3f} / {c['p99']:.3f} / {c['max']:.3f} |")
kept = next((m for m in tb if m.get("mode") == "normal rate"), None)
fresh = next((m for m in tb if m.get("mode") == "normal rate, every pass composed"), None)
before = previous.get("browser_main_thread_ms_per_s", {}).get("normal rate")
if kept and before:
    ratio = kept["game_main_thread_ms_per_s"] / before
    runs = ", ".join(f"{r:.2f}" for r in kept.get("game_main_thread_ms_per_s_runs", []))
    if runs:
        say(f"\nNormal rate, three runs: {runs} ms per second; the median's run is the row above.")
    say(f"\nAgainst the build before the frame was kept ({before:.1f} ms per second, "
        f"{previous.get('browser_main_thread_source', 'the previous report')}): {100 * ratio:.0f} % "
        f"(target a quarter or less: {mark(ratio <= 0.25)}). The figure is the machine's as much "
        f"as the game's: compare runs on one machine.")
if kept and fresh:
    ratio = kept["game_main_thread_ms_per_s"] / fresh["game_main_thread_ms_per_s"]
    say(f"\nKept frame against every pass composed, this build: {100 * ratio:.0f} %.")
say("")

pc_path = out / "page-cost.json"
if pc_path.exists():
    pc = json.loads(pc_path.read_text())
    mt, fs = pc["main_thread"], pc["first_state"]
    say(f"The page beside bare pages, {pc['runs']} runs taken in turn (medians; Chromium's count of "
        f"the renderer's main-thread tasks, and that thread's CPU time):\n")
    say("| measure | the game | the bare page | ratio | target |")
    say("|---|---|---|---|---|")
    say(f"| main thread, running round against an empty requestAnimationFrame loop ({pc['seconds']} s "
        f"each), tasks (ms per second) | {mt['round_task_ms_per_s']:.1f} | "
        f"{mt['bare_loop_task_ms_per_s']:.1f} | {mt['ratio']:.2f} | ≤ 2: {mark(mt['ratio'] <= 2)} |")
    say(f"| the same, the thread's CPU time (ms per second) | {mt['round_cpu_ms_per_s']:.1f} | "
        f"{mt['bare_loop_cpu_ms_per_s']:.1f} | {mt['cpu_ratio']:.2f} | — |")
    say(f"| page load to the first state, against a page fetching the game's three files and "
        f"compiling its WebAssembly, cold (ms) | {fs['game_ms']:.0f} | {fs['bare_fetch_ms']:.0f} | "
        f"{fs['ratio']:.2f} | ≤ 2: {mark(fs['ratio'] <= 2)} |")
    say("")

say("## 4. Start-up\n")


def startup(font):
    wall, cpu = [], []
    for line in (out / f"startup-desktop-{font}.txt").read_text().splitlines():
        name, _, value = line.partition(" ")
        if name == "startup_to_first_frame_ms":
            wall.append(float(value))
        elif name == "startup_cpu_ms":
            cpu.append(float(value))
    return wall, cpu or [float("nan")]


for font, was in (("system", previous.get("startup_desktop_ms_system_font")),
                  ("builtin", previous.get("startup_desktop_ms"))):
    wall, cpu = startup(font)
    say(f"- Desktop, {font} font, exec to the first presented frame under Xvfb, 5 runs: median "
        f"{statistics.median(wall):.1f} ms (min {min(wall):.1f}, max {max(wall):.1f}; target ≤ 250 ms: "
        f"{mark(statistics.median(wall) <= 250)}; previous report {was} ms); the process's own CPU "
        f"time by then, median {statistics.median(cpu):.1f} ms.")
say("- Browser, navigation start to the first state handed to the page: "
    + ", ".join(f"{m['mode']} {m['startup_to_first_state_ms']:.0f} ms" for m in tb) + ".\n")

say("## 5. Memory\n")
mem = dict(l.split()[-2:] if l.startswith("full") else l.split() for l in (out / "memory.txt").read_text().splitlines() if l.strip())
say(f"- Peak resident memory (VmHWM) of a full 20-level game driven headless, drawing every frame: "
    f"{int(mem['peak_rss_kib']) / 1024:.1f} MiB.\n")

say("## 6. CPU while playing\n")
cpu = dict(l.split() for l in (out / "cpu.txt").read_text().splitlines() if l.strip())
floor = dict(l.split() for l in (out / "cpu-floor.txt").read_text().splitlines() if l.strip())
share = float(cpu["cpu_share_percent"])
say(f"- Process CPU (user + system, getrusage) over {cpu['wall_seconds']} s of a running round "
    f"under Xvfb with the game's own renderer choice ({cpu.get('renderer', '?')}): "
    f"**{share:.1f} %** of one core (target ≤ 10 %: {mark(share <= 10)}; previous report "
    f"{previous.get('cpu_while_playing_percent', '?')} %). The frame was composed in "
    f"{cpu.get('composed', '?')} of {cpu['frames']} passes.")
say(f"- The floor, a bare loop that clears the window and presents it 60 times a second "
    f"({floor.get('renderer', '?')}): {float(floor['cpu_share_percent']):.1f} % "
    f"(previous report {previous.get('cpu_floor_percent', '?')} %).\n")

say("## 7. Download size of the browser build\n")
say("| file | bytes | gzip -9 |")
say("|---|---|---|")
total = [0, 0]
for f in sorted(p for p in web.rglob("*") if p.is_file()):
    raw = f.read_bytes()
    z = len(gzip.compress(raw, 9))
    total[0] += len(raw)
    total[1] += z
    say(f"| {f.relative_to(web)} | {len(raw):,} | {z:,} |")
say(f"| **total** | **{total[0]:,}** | **{total[1]:,}** |")
say("\n## 8. The logs and the report over years of play\n")
say("Histories written by `orchard_44_make_history` (the game's own rounds and per-picture rows): 10 "
    "sessions, three sessions a day for ten years, and two devices' ten years (a second device's "
    "history, of another seed, brought in at the end of both logs). `orchard_44_report_bench` over a copy of each: "
    "the session's end on the game's thread is a real controller hooked to the report as the desktop "
    "program is, ending a session cut short (its picture rows, its session row, both hooks), 12 times; "
    "the passes are the game's own (events, update, draw), one each 1/60 s, while the writer's thread "
    "writes the page after it. The page is opened in headless Chromium from disk (navigation start to "
    "the first frame after the report is drawn) and drawn as the host page draws it (the same data: "
    "the session log, the latest sessions' rows, digests of the rest), median of three.\n")
logs = {}
for n in (10, 10957, "two-devices"):
    f = out / f"report-logs-{n}.json"
    if f.exists():
        logs[n] = json.loads(f.read_text())
opened = {}
if (out / "report-open.json").exists():
    for r in json.loads((out / "report-open.json").read_text()):
        for n in (10, 10957, "two-devices"):
            if f"report-bench-{n}/" in r["page"]:
                opened[n] = r
if 10 in logs and 10957 in logs:
    was = previous.get("report_logs", {})
    a, b = logs[10], logs[10957]
    # Two devices' ten years: the second's rows brought in at the end of both logs.
    columns = [n for n in (10, 10957, "two-devices") if n in logs]
    frame = 1000 / 60

    def each(f):
        return " | ".join(f(logs[n]) for n in columns)

    def worst(f):
        return max(f(logs[n]) for n in columns)

    heads = {10: "10 sessions", 10957: "10957 sessions", "two-devices": "two devices' ten years"}
    say("| measure | " + " | ".join(heads[n] for n in columns) + " | previous (10957) | target |")
    say("|---|" + "---|" * len(columns) + "---|---|")
    say("| history | " + each(lambda d: f"{d['sessions']:,} sessions, {d['picture_rows']:,} picture rows, "
                                  f"{d['pictures_bytes'] / 1e6:.1f} MB") + " | | |")
    worst_end = worst(lambda d: d["session_end_ms"]["max"])
    say("| session's end on the game's thread, p50 / max (ms) | " +
        each(lambda d: f"{d['session_end_ms']['p50']:.3f} / {d['session_end_ms']['max']:.2f}") +
        f" | {was.get('session_end_ms', '')} | ≤ {frame:.1f}: {mark(worst_end <= frame)} |")
    worst_pass = worst(lambda d: d["passes_while_writing_ms"]["max"])
    say("| passes while the page is written, p99 / max (ms); quiet passes' max | " +
        each(lambda d: f"{d['passes_while_writing_ms']['p99']:.3f} / {d['passes_while_writing_ms']['max']:.2f}; "
                       f"{d['passes_quiet_ms']['max']:.2f}") +
        f" | | ≤ {frame:.1f}: {mark(worst_pass <= frame)} |")
    same = worst(lambda d: d["append_round_rows_ms"]["p50"]) <= 2 * a["append_round_rows_ms"]["p50"] + 0.05
    say("| appending one round's picture rows, p50 / max (ms) | " +
        each(lambda d: f"{d['append_round_rows_ms']['p50']:.3f} / {d['append_round_rows_ms']['max']:.3f}") +
        f" | | the same at each: {mark(same)} |")
    say("| appending one session row, p50 / max (ms) | " +
        each(lambda d: f"{d['append_session_row_ms']['p50']:.3f} / {d['append_session_row_ms']['max']:.3f}") +
        " | | |")
    say("| writing the page, on the writer's thread, median (ms) | " +
        each(lambda d: f"{d['page_write_ms']['p50']:.0f}") +
        f" | {was.get('page_write_ms', '')} (on the game's thread) | |")
    say("| page size | " + each(lambda d: f"{d['page_bytes'] / 1e6:.2f} MB") +
        f" | {was.get('page_mb', '')} MB | ≤ 30 MB: {mark(worst(lambda d: d['page_bytes']) <= 30e6)} |")
    if all(n in opened for n in columns):
        def shown(key):
            return " | ".join(f"{opened[n][key]:.0f}" for n in columns)
        worst_open = max(opened[n]["open_from_disk_ms"] for n in columns)
        worst_draw = max(opened[n]["render_as_the_page_ms"] for n in columns)
        say(f"| opened from disk, Chromium (ms) | {shown('open_from_disk_ms')} | | "
            f"≤ 2000: {mark(worst_open <= 2000)} |")
        say(f"| drawn as the host page draws it (ms) | {shown('render_as_the_page_ms')} | | "
            f"≤ 2000: {mark(worst_draw <= 2000)} |")
        if "two-devices" in opened:
            say(f"\nTwo devices: the second device's {opened['two-devices']['origins']:,} sessions are named "
                "in the page's data as brought in from it, each with its label, as the desktop's page names them.")
    if was.get("source"):
        say(f"\nPrevious: {was['source']}.")
else:
    say("Not measured (report-logs-*.json missing).")

say("\n## Another device's ten years brought in\n")
say("`bench/import_bench.cpp`: the folder 가져올 기록 of a log folder holding ten years (three sessions a "
    "day) given another device's ten years (another seed) as its two CSV files, taken in on the "
    "importer's thread as the program does at its start, while a real controller plays its passes "
    "one each 1/60 s and ends a session cut short every two seconds; then the same passes and "
    "session ends with no import, and the same files brought in again (nothing added).\n")
imp_file = out / "import.json"
if imp_file.exists():
    d = json.loads(imp_file.read_text())
    frame = 1000 / 60
    say("| measure | figure | target |")
    say("|---|---|---|")
    say(f"| sessions, picture rows: before / after | {d['sessions_before']:,} / {d['sessions_after']:,}, "
        f"{d['picture_rows_before']:,} / {d['picture_rows_after']:,} | |")
    say(f"| bringing them in, beside play (s) | {d['import_ms'] / 1000:.1f} | |")
    say(f"| the game's passes meanwhile, p99 / max (ms); with no import | {d['passes_ms']['p99']:.2f} / "
        f"{d['passes_ms']['max']:.2f}; {d['quiet_passes_ms']['p99']:.2f} / {d['quiet_passes_ms']['max']:.2f} | "
        f"≤ {frame:.1f}: {mark(d['passes_ms']['max'] <= frame)} |")
    say(f"| a session's end meanwhile, p50 / max (ms); with no import | {d['session_end_ms']['p50']:.2f} / "
        f"{d['session_end_ms']['max']:.2f}; {d['quiet_session_end_ms']['p50']:.2f} / "
        f"{d['quiet_session_end_ms']['max']:.2f} | ≤ {frame:.1f}: {mark(d['session_end_ms']['max'] <= frame)} |")
    say(f"| the same files again: time (s), rows added | {d['again_ms'] / 1000:.1f}, {d['again_added']} | "
        f"0 added: {mark(d['again_added'] == 0)} |")
    say(f"| peak memory of the process, game included (MiB) | {d['peak_rss_kib'] / 1024:.0f} | |")
else:
    say("Not measured (import.json missing).")

say("\n## Files no import keeps as read\n")
say("`bench/bad_records_bench.cpp`: each file put alone into 가져올 기록 of a log folder holding a small "
    "history (the records' fixtures), taken in on the importer's thread as the program does at its start "
    "while a real controller plays its passes one each 1/60 s and ends a session cut short every two "
    "seconds: what the import said of it (its line of the result file), the import's wall time (and the "
    "text it went through a second: an archive's entries uncompressed), the passes meanwhile, and the "
    "process's peak resident memory over its resident memory just before the import (the high-water mark "
    "reset through /proc/self/clear_refs). The files were just written, so they are read from the page "
    "cache. The endless line is brought in at two sizes, so the time can be seen to grow with the size.\n")
MB = 1e6


def outcome(refusal, skipped, added):
    """What an import said of a file, in short: its refusal, or the rows added and skipped."""
    if refusal:
        return f"refused: {refusal}"
    text = f"{added:,} rows added" if added else "nothing added"
    return text + (f", {skipped} row{'s' if skipped != 1 else ''} skipped" if skipped else "")


bad_file = out / "bad-records.json"
if bad_file.exists():
    frame = 1000 / 60
    bad = json.loads(bad_file.read_text())["inputs"]
    say("| file | what the import said | time (s); MB read a second | passes meanwhile, p99 / max (ms) | "
        "memory over before (MB) | target |")
    say("|---|---|---|---|---|---|")
    for d in bad:
        c = d["counts"]
        said = d["result_line"].partition(": ")[2]
        got = outcome(d["refusal"], c["skipped"], c["added"] + c["rows_added"])
        want = d["expected"]
        grows = d["peak_growth_kib"] * 1024 / MB
        seconds = d["import_ms"] / 1000
        passes = d["passes_ms"]
        if want["adds"]:
            target = (f"as read: {mark(d['as_expected'])}; passes ≤ {frame:.1f}: "
                      f"{mark(passes['max'] <= frame)}")
        else:
            target = (f"{outcome(want['refusal'], want['skipped'], 0)}: {mark(d['as_expected'])}; "
                      f"< 100 MB: {mark(grows < 100)}; ≤ 5 s: {mark(seconds <= 5)}; passes ≤ "
                      f"{frame:.1f}: {mark(passes['max'] <= frame)}")
        say(f"| {d['name']}, {d['bytes'] / MB:,.1f} MB | {got} (“{said}”, moved to {d['moved_to']}) | "
            f"{seconds:.3f}; {d['mb_per_s']:,.0f} | {passes['p99']:.2f} / {passes['max']:.2f} | "
            f"{grows:.1f} | {target} |")
    endless = [d for d in bad if d["name"].startswith("one endless line")]
    if len(endless) == 2:
        a, b = sorted(endless, key=lambda d: d["bytes"])
        say(f"\nThe endless line at {a['bytes'] / 2**20:.0f} and {b['bytes'] / 2**20:.0f} MiB: "
            f"{a['import_ms'] / 1000:.3f} and {b['import_ms'] / 1000:.3f} s, ×"
            f"{b['import_ms'] / a['import_ms']:.2f} for ×{b['bytes'] / a['bytes']:.2f} the size.")
else:
    say("Not measured (bad-records.json missing).")

say("\n`web/bench/records-read.mjs`: the same files (one endless line at the limit) and that per-picture "
    "record read by the browser's records module (records.js) under node, through the import worker's "
    "plumbing (log-store-import-worker.js) into a store kept in memory, without the pauses the page "
    "makes for play; each file in a process of its own, read as the page's import worker reads it (a "
    "piece at a time, as the module asks) and as the page reads it where no worker starts (the file "
    "whole first). Node's peak resident memory (maxRSS) over its peak before the import; the module's "
    "memory at the end (it never shrinks). For the good file the store kept in memory holds its "
    "100 MB of chunks too, which a browser's store keeps on disk.\n")
read_file = out / "records-read.json"
if read_file.exists():
    rr = json.loads(read_file.read_text())
    if "skipped" in rr:
        say(f"Not measured: {rr['skipped']}.")
    else:
        say("| file | read as | what the module said | time (s) | node's peak over before (MB); the module's "
            "memory (MB) | target |")
        say("|---|---|---|---|---|---|")
        for d in rr["inputs"]:
            r = d["result"]
            want = d["expected"]
            grows = (d["maxRSSKiB"] - d["baselineMaxRSSKiB"]) * 1024 / MB
            got = outcome(r["refusal"], r["skipped"], r["added"] + r["pictures"])
            if want["adds"]:
                target = f"as read: {mark(d['asExpected'])}"
            else:
                target = f"{outcome(want['refusal'], want['skipped'], 0)}: {mark(d['asExpected'])}"
                if d["mode"] == "worker":
                    target += f"; < 100 MB: {mark(grows < 100)}; ≤ 5 s: {mark(d['seconds'] <= 5)}"
            mode = "the worker" if d["mode"] == "worker" else "the page, the file whole"
            say(f"| {d['name']}, {d['bytes'] / MB:,.1f} MB | {mode} | {got} | {d['seconds']:.3f} | "
                f"{grows:.0f}; {d['moduleHeapBytes'] / MB:.0f} | {target} |")
else:
    say("Not measured (records-read.json missing).")

say("\n## 9. The browser's log store over years of play\n")
say("`web/bench/store-history.mjs`: a fresh browser profile's store seeded with three sessions a day for "
    "ten years (and with 10 sessions), then, on the real build, the digests of the older sessions made at "
    "the menu in idle time, 지난 기록 보기 opened from the menu (the click to the report shown), and "
    "level 1 played to its end and the menu: the frames that hand the round's rows and the session's row "
    "to the store, and when the store had kept them (in the background).\n")
store_file = out / "store-history.json"
if store_file.exists():
    store = json.loads(store_file.read_text())
    frame = 1000 / 60
    say("| measure | 10 sessions | 10957 sessions | target |")
    say("|---|---|---|---|")
    small, big = store.get("10", {}), store.get("10957", {})

    def hand_over(d, part):
        hs = d.get("ends", {}).get(part, {}).get("handOvers", [])
        if not hs:
            return "-", None
        worst = max((h.get("frameMs") or 0) for h in hs)
        kept = max((h.get("keptAfterMs") or 0) for h in hs)
        page = max((h.get("pageMs") or 0) for h in hs)
        return f"frame {worst:.1f} ms (the page's part {page:.1f}), kept after {kept:.0f} ms", worst

    for part, name in (("round", "a round's end: its rows handed to the store"),
                       ("session", "a session's end: its row handed to the store")):
        a, wa = hand_over(small, part)
        b, wb = hand_over(big, part)
        worst = max(w for w in (wa, wb, 0) if w is not None)
        say(f"| {name} | {a} | {b} | frame ≤ {frame:.1f}: {mark(worst <= frame)} |")
    opens = [r["ms"] for r in big.get("reportOpen", [])]
    if big.get("reportOpenAfterLoad"):
        opens.append(big["reportOpenAfterLoad"]["ms"])
    if opens:
        say(f"| 지난 기록 보기 opened from the menu (ms) | | {' / '.join(f'{v:.0f}' for v in opens)} | "
            f"≤ 2000: {mark(max(opens) <= 2000)} |")
    if "digestsAtMenuSeconds" in big:
        say(f"| digests of older sessions made at the menu, once; the longest menu frame meanwhile | | "
            f"{big['digestsAtMenuSeconds']:.0f} s; {big['menuLongestFrameMs']:.1f} ms | |")
else:
    say("Not measured (store-history.json missing).")

say("\n## 10. Another device's ten years brought in\n")
say("`web/bench/records-import.mjs`: a fresh browser profile's store seeded with ten years, then a backup "
    "file of another device's ten years chosen in the menu's 기록 가져오기 while level 1 is played: the "
    "time until the page says what it brought in, and the animation frames meanwhile (a frame that came "
    "more than one frame after the one before waited), beside the same round without an import; the "
    "same file once more (all already there); 지난 기록 보기 over both decades.\n")
import_file = out / "records-import.json"
if import_file.exists():
    imp = json.loads(import_file.read_text())
    frame = 1000 / 60
    say("| measure | figure | target |")
    say("|---|---|---|")
    b = imp.get("backup", {})
    say(f"| the backup file | {b.get('sessions')} sessions, {b.get('pictureRows')} picture rows, "
        f"{b.get('csvMB')} MB of CSV in a {b.get('zipMB')} MB zip | |")

    def frames(f):
        text = (f"longest gap {f['longestGapMs']:.1f} ms, p99 {f['p99GapMs']:.1f} ms, "
                f"{f['lateFrames']} late of {f['frames']}")
        if f.get("playFrames"):
            text += (f"; while the round is played: longest gap {f['playLongestGapMs']:.1f} ms, "
                     f"{f['playLateFrames']} late of {f['playFrames']}")
        return text

    def late(f):
        return f.get("playLateFrames", f["lateFrames"])

    for key, name in (("import", "brought in while a round is played"),
                      ("importAgain", "the same file again (nothing new)")):
        r = imp.get(key)
        if not r:
            continue
        res = r.get("result", {})
        say(f"| {name}: time; frames | {r['seconds']:.1f} s ({res.get('added')} added, {res.get('already')} "
            f"already there); {frames(r['frames'])} | no frame of play waits more than one: "
            f"{mark(late(r['frames']) == 0)} |")
    if imp.get("roundAlone"):
        say(f"| the round alone: frames | {frames(imp['roundAlone'])} | |")
    if imp.get("reportOpenAtOnce"):
        say(f"| 지난 기록 보기 over both decades right after the import, after a fresh load (ms) | "
            f"{imp['reportOpenAtOnce']['ms']:.0f} | ≤ 2000: {mark(imp['reportOpenAtOnce']['ms'] <= 2000)} |")
    if imp.get("reportOpen"):
        say(f"| 지난 기록 보기 over both decades (ms) | {imp['reportOpen']['ms']:.0f} | ≤ 2000: "
            f"{mark(imp['reportOpen']['ms'] <= 2000)} |")
else:
    say("Not measured (records-import.json missing).")
print("\n".join(lines))
