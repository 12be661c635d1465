#!/usr/bin/env python3
"""validate_json.py SCHEMA FILE...: checks each JSON result against the schema;
prints one line per error and ends with 1 when there is any."""
import json
import os
import sys

try:
    import jsonschema
except ImportError:
    # Debian's python3-jsonschema serves the system interpreter, which may
    # not be the first python3 on PATH.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise


def main():
    with open(sys.argv[1]) as f:
        schema = json.load(f)
    validator = jsonschema.Draft7Validator(schema)
    bad = 0
    for path in sys.argv[2:]:
        try:
            with open(path) as f:
                doc = json.load(f)
        except (OSError, ValueError) as e:
            print(f"{path}: {e}")
            bad += 1
            continue
        for err in validator.iter_errors(doc):
            print(f"{path}: {'/'.join(str(p) for p in err.absolute_path)}: {err.message}")
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
