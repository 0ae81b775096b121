"""A real Nagios 4 runs the sensor and check_morvane as plugins (the cases of test_nagios.RealNagios).
A suite of its own, so that ctest counts it as skipped, not passed, where Nagios 4 is not installed."""

import unittest

from test_nagios import RealNagios  # noqa: F401  (its cases run here, not in test_nagios)

if __name__ == "__main__":
    unittest.main()
