"""What a failed comparison of two tables or pages says."""

import pytest

from first_difference import assert_same_lines, first_line_difference

HEADER = "run_id,sharpe,fees\n"


@pytest.mark.parametrize("expected, actual, says", [
    (HEADER + "a,1.2,3\n", HEADER + "a,1.2,3\n", ""),
    (HEADER + "a,1.2,3\n", HEADER + "a,1.3,3\n", "line 2, field 2 (sharpe): expected '1.2', got '1.3'"),
    (HEADER + "a,1,2\nb,3,4\n", HEADER + "a,1,9\nb,0,4\n", "line 2, field 3 (fees): expected '2', got '9'"),
    (HEADER + "a,1", HEADER + "a,1,2", "line 2, field 3 (fees): expected None, got '2'"),
    (HEADER + "a,1,2", HEADER + "a,1,2\nb,3,4", "line 3: not expected (got 'b,3,4')"),
    (HEADER + "a,1,2\nb,3,4", HEADER + "a,1,2", "line 3: missing (expected 'b,3,4')"),
    ((HEADER + "a,1,2\r\n").encode(), (HEADER + "a,1,2\n").encode(),
     "line 2, field 3 (fees): expected '2\\r', got '2'"),
])
def test_says_the_first_differing_line_and_field(expected, actual, says):
    assert first_line_difference(expected, actual) == says


def test_fails_on_bytes_that_read_as_the_same_text():
    assert_same_lines(b"a,\xff\n", b"a,\xff\n")
    with pytest.raises(AssertionError, match="bytes that read as the same text"):
        assert_same_lines(b"a,\xff\n", b"a,\xfe\n")
    with pytest.raises(AssertionError, match="line 1, field 2"):
        assert_same_lines("a,b", "a,c")
