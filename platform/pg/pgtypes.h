// The type OIDs of the server's built-in types that the layer sends or accepts.
#pragma once

namespace korvat::pg {

// Type OIDs of the server's built-in types that declared fields accept.
enum Oid : unsigned int {
    BoolOid = 16, NameOid = 19, Int2Oid = 21, Int4Oid = 23, TextOid = 25, Float4Oid = 700,
    Float8Oid = 701, BpcharOid = 1042, VarcharOid = 1043, DateOid = 1082, TimestampOid = 1114,
    TimestamptzOid = 1184, NumericOid = 1700, Int8Oid = 20, TimeOid = 1083, JsonOid = 114,
    JsonbOid = 3802, UuidOid = 2950, ByteaOid = 17, XmlOid = 142
};

} // namespace korvat::pg
