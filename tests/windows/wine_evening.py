import sys; sys.exit("not yet")
