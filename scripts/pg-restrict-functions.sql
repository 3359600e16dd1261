-- Functions every role may call by default that let a client's own query reach past its answer:
-- advisory locks held for the rest of the connection (the server's own are transaction-scoped
-- and stay callable), and signals to other backends of the same role (the read-only connections
-- of every other server worker). Run once per database by a superuser; the server refuses a
-- read-only role that can still call them.
REVOKE EXECUTE ON FUNCTION
  pg_catalog.pg_advisory_lock(bigint), pg_catalog.pg_advisory_lock(integer, integer),
  pg_catalog.pg_advisory_lock_shared(bigint), pg_catalog.pg_advisory_lock_shared(integer, integer),
  pg_catalog.pg_try_advisory_lock(bigint), pg_catalog.pg_try_advisory_lock(integer, integer),
  pg_catalog.pg_try_advisory_lock_shared(bigint), pg_catalog.pg_try_advisory_lock_shared(integer, integer),
  pg_catalog.pg_cancel_backend(integer), pg_catalog.pg_terminate_backend(integer, bigint)
FROM PUBLIC;
