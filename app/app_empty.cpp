// The program's own code is added subsystem by subsystem.
