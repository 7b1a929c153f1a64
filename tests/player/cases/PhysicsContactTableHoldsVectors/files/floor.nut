class Floor {}
