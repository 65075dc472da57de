"""The page API's window from the web application's page (page/window_tasks.js), and its drag region: the page's
heading, marked as one. Run by run_e2e.py with its session."""

import time

from run_e2e import INNER_SIZE, X11, run, wait_until

# A point of the heading, in the window's client area; the page keeps it at the top whatever the window's size.
HEADING = (700, 30)
REFUSED = "Command plugin:window|{} not allowed by ACL"


def maximized(wid):
    state = X11.prop(wid, "_NET_WM_STATE")
    return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state


def press(wid, repeat):
    run(["xdotool", "mousemove", "--window", str(wid), str(HEADING[0]), str(HEADING[1]),
         "click", "--repeat", str(repeat), "--delay", "80", "1"], timeout=5, check=True)
    run(["xdotool", "mousemove", "5", "5"], timeout=5)
    # Longer than a double click: the next press starts a click of its own.
    time.sleep(0.8)


def page_events(session):
    outcome = session.page_task({"name": "page-events"})
    return (outcome or {}).get("value") or {}


def step_window_object_and_drag_region(session):
    """The current window's show() is refused with the bridge's text, not thrown; a press on the drag region sends
    start_dragging, refused with no page error and no move; a double click there maximizes the window, as the window
    manager sees it, and a second one restores it."""
    c = session.checks
    wid = session.wid
    shown = session.page_task({"name": "window-show"})
    expected = {"label": "main", "functions": "function", "shown": {"ok": False, "error": REFUSED.format("show")}}
    c.expect("page-api-window-show-refused", shown and shown.get("value") == expected, f"the page's show() gave {shown}")

    page_events(session)  # what came before is not this step's
    before = X11.info(wid)
    press(wid, 1)
    after = X11.info(wid)
    events = page_events(session)
    c.expect("drag-region-press-handled", events.get("presses") == [{"region": True, "detail": 1, "handled": True}],
             f"presses the page saw: {events.get('presses')}")
    c.expect("drag-region-press-no-error", events.get("errors") == [], f"page errors: {events.get('errors')}")
    c.expect("drag-region-press-stays", before and after and (after["x"], after["y"]) == (before["x"], before["y"])
             and not maximized(wid), f"window before {before}, after {after}")
    dragging = session.page_task({"name": "start-dragging"})
    c.expect("drag-region-dragging-refused",
             dragging and dragging.get("value") == {"ok": False, "error": REFUSED.format("start_dragging")},
             f"the page's own startDragging() gave {dragging}")

    press(wid, 2)
    grown = wait_until(lambda: maximized(wid), 5)
    c.expect("drag-region-double-click-maximizes", grown,
             f"_NET_WM_STATE {X11.prop(wid, '_NET_WM_STATE')!r}, window {X11.info(wid)}")
    press(wid, 2)
    restored = wait_until(lambda: not maximized(wid) and (lambda i: i and (i["width"], i["height"]) == INNER_SIZE)(
        X11.info(wid)), 5)
    c.expect("drag-region-double-click-restores", restored,
             f"_NET_WM_STATE {X11.prop(wid, '_NET_WM_STATE')!r}, window {X11.info(wid)} (before {before})")
    events = page_events(session)
    c.expect("drag-region-no-page-error", events.get("errors") == [], f"page errors: {events.get('errors')}")
