"""Where an output first parts from the one it must equal: the line and the
field (named by the header line), so that a failed comparison of two result
tables or report pages says where, not only that they differ. The Python
twin of tests/support/FirstDifference.h."""


def first_line_difference(expected, actual, separator=","):
    """'line 3, field 2 (sharpe): expected "1.2", got "1.3"', or "" when equal."""
    if isinstance(expected, bytes):
        expected = expected.decode("utf-8", errors="replace")
    if isinstance(actual, bytes):
        actual = actual.decode("utf-8", errors="replace")
    if expected == actual:
        return ""
    want, got = expected.split("\n"), actual.split("\n")
    names = want[0].split(separator) if want else []
    for number in range(max(len(want), len(got))):
        at = f"line {number + 1}"
        if number >= len(got):
            return f"{at}: missing (expected {want[number]!r})"
        if number >= len(want):
            return f"{at}: not expected (got {got[number]!r})"
        if want[number] == got[number]:
            continue
        a, b = want[number].split(separator), got[number].split(separator)
        for field in range(max(len(a), len(b))):
            x = a[field] if field < len(a) else None
            y = b[field] if field < len(b) else None
            if x == y:
                continue
            name = f" ({names[field]})" if number > 0 and field < len(names) else ""
            return f"{at}, field {field + 1}{name}: expected {x!r}, got {y!r}"
    return ""


def assert_same_lines(expected, actual, separator=","):
    """Fails, saying where, unless the two are the same (bytes or text)."""
    if expected == actual:
        return
    where = first_line_difference(expected, actual, separator)
    assert False, "differs at " + (where or "bytes that read as the same text")
