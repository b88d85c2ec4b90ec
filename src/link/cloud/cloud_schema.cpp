/*
 * Holds the server's setup script as one constant and hands it out. A write to a record first gets
 * its tag and time from keep_server_columns; after it, enforce_quota and notify_subscribers run,
 * and since PostgreSQL delivers notifications at commit, a write refused for its size announces
 * nothing. The script is one transaction, so a run that fails changes nothing. Its order counts:
 * tables come before the SQL functions that name them, and functions before their grants and
 * triggers. A new function needs its own REVOKE and GRANT, because PostgreSQL lets PUBLIC execute
 * new functions by default.
 */
#include "link/cloud/cloud_schema.h"

namespace kelvora {

namespace {

// Every name is fixed here; nothing is built from outside input. The functions
// that replace and delete run with their owner's rights, act on the rows of
// the role that logged in only, and like every function here have a fixed
// search path and name every object with its schema.
constexpr std::string_view schema = R"sql(-- kelvora cloud link: run once as an administrator who may create roles
-- and owns the schema (the functions that replace and delete run as it).
-- Running it again is safe: it keeps every row and renews the definitions.
BEGIN;
-- What exists already is skipped with a notice each time; only warnings and
-- errors are worth showing.
SET LOCAL client_min_messages = warning;

-- An account is a login role; it may use the tables while it is a member.
DO $roles$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'kelvora_users') THEN
        CREATE ROLE kelvora_users NOLOGIN;
    END IF;
END
$roles$;
ALTER ROLE kelvora_users NOLOGIN;

CREATE SCHEMA IF NOT EXISTS kelvora;
REVOKE ALL ON SCHEMA kelvora FROM PUBLIC;
GRANT USAGE ON SCHEMA kelvora TO kelvora_users;

CREATE TABLE IF NOT EXISTS kelvora.zones (
    owner text NOT NULL DEFAULT current_user,
    zone_name text NOT NULL CHECK (octet_length(zone_name) BETWEEN 1 AND 255),
    PRIMARY KEY (owner, zone_name)
);

-- change_tag and modified_at are set by the server on every write.
CREATE TABLE IF NOT EXISTS kelvora.records (
    owner text NOT NULL DEFAULT current_user,
    zone_name text NOT NULL,
    record_name text NOT NULL CHECK (octet_length(record_name) BETWEEN 1 AND 255),
    record_type text NOT NULL CHECK (octet_length(record_type) BETWEEN 1 AND 255),
    fields jsonb NOT NULL DEFAULT '{}',
    change_tag text NOT NULL,
    modified_at timestamptz NOT NULL,
    PRIMARY KEY (owner, zone_name, record_name),
    FOREIGN KEY (owner, zone_name) REFERENCES kelvora.zones (owner, zone_name) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS kelvora.subscriptions (
    owner text NOT NULL DEFAULT current_user,
    subscription_id text NOT NULL CHECK (octet_length(subscription_id) BETWEEN 1 AND 255),
    zone_name text NOT NULL,
    PRIMARY KEY (owner, subscription_id),
    FOREIGN KEY (owner, zone_name) REFERENCES kelvora.zones (owner, zone_name) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS subscriptions_by_zone ON kelvora.subscriptions (owner, zone_name);

-- Filled by the administrator: the most bytes an account's rows may take.
CREATE TABLE IF NOT EXISTS kelvora.quotas (
    owner text PRIMARY KEY,
    max_bytes bigint NOT NULL CHECK (max_bytes >= 0)
);

-- Each account's notification channel: random, so no other account can name it.
CREATE TABLE IF NOT EXISTS kelvora.channels (
    owner text PRIMARY KEY,
    channel text NOT NULL UNIQUE
);

-- An account reads its own quota and channel; only the administrator (the owner) writes them.
ALTER TABLE kelvora.quotas ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_quota ON kelvora.quotas;
CREATE POLICY own_quota ON kelvora.quotas FOR SELECT USING (owner = current_user);
ALTER TABLE kelvora.channels ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_channel ON kelvora.channels;
CREATE POLICY own_channel ON kelvora.channels FOR SELECT USING (owner = current_user);

-- Accounts add rows and read them; replacing and deleting go through the
-- functions below. Without UPDATE, DELETE or TRUNCATE no account can lock a
-- table more strongly than ROW EXCLUSIVE, nor lock a row with FOR UPDATE/SHARE.
REVOKE ALL ON kelvora.zones, kelvora.records, kelvora.subscriptions, kelvora.quotas, kelvora.channels
    FROM PUBLIC, kelvora_users;
GRANT SELECT, INSERT ON kelvora.zones, kelvora.records, kelvora.subscriptions TO kelvora_users;
GRANT SELECT ON kelvora.quotas, kelvora.channels TO kelvora_users;

CREATE OR REPLACE FUNCTION kelvora.keep_server_columns() RETURNS trigger
    LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $fn$
BEGIN
    NEW.change_tag := gen_random_uuid()::text;
    NEW.modified_at := now();
    RETURN NEW;
END
$fn$;

-- After a write (so row-level security has checked its owner): refuses it as
-- "disk full" when the owner's zones, records and subscriptions, every byte
-- of their rows, take more than the quota. The owner's quota row is locked
-- first, so two writes cannot both slip under it; only the owner's own writes
-- wait on that lock, since accounts cannot lock rows themselves.
CREATE OR REPLACE FUNCTION kelvora.enforce_quota() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
DECLARE
    allowed bigint;
    used bigint;
BEGIN
    SELECT q.max_bytes INTO allowed FROM kelvora.quotas q WHERE q.owner = NEW.owner FOR UPDATE;
    IF NOT FOUND THEN
        RETURN NULL;
    END IF;
    SELECT (SELECT coalesce(sum(pg_column_size(z.*)), 0) FROM kelvora.zones z WHERE z.owner = NEW.owner)
         + (SELECT coalesce(sum(pg_column_size(r.*)), 0) FROM kelvora.records r WHERE r.owner = NEW.owner)
         + (SELECT coalesce(sum(pg_column_size(s.*)), 0) FROM kelvora.subscriptions s WHERE s.owner = NEW.owner)
      INTO used;
    IF used > allowed THEN
        RAISE EXCEPTION 'the account''s rows would take more than its quota of % bytes', allowed
            USING ERRCODE = 'disk_full';
    END IF;
    RETURN NULL;
END
$fn$;

-- The owner's channel, made on first use: 122 random bits, and short enough
-- that LISTEN takes it as it is.
CREATE OR REPLACE FUNCTION kelvora.channel_of(account text) RETURNS text
    LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $fn$
DECLARE
    found_channel text;
BEGIN
    INSERT INTO kelvora.channels (owner, channel)
    VALUES (account, 'kelvora:' || replace(gen_random_uuid()::text, '-', ''))
    ON CONFLICT (owner) DO NOTHING;
    SELECT c.channel INTO found_channel FROM kelvora.channels c WHERE c.owner = account;
    RETURN found_channel;
END
$fn$;

-- The channel the caller's changes are announced on; the caller is the role
-- that logged in, which no statement of the session can change.
DROP FUNCTION IF EXISTS kelvora.notification_channel(text);
CREATE OR REPLACE FUNCTION kelvora.notification_channel() RETURNS text
    LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
    AS $fn$ SELECT kelvora.channel_of(session_user) $fn$;

-- After a change to a record in a subscribed zone: the zone's name, on its owner's channel.
CREATE OR REPLACE FUNCTION kelvora.notify_subscribers() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
BEGIN
    IF TG_OP <> 'INSERT' AND EXISTS (
        SELECT FROM kelvora.subscriptions s WHERE s.owner = OLD.owner AND s.zone_name = OLD.zone_name) THEN
        PERFORM pg_notify(kelvora.channel_of(OLD.owner), OLD.zone_name);
    END IF;
    IF TG_OP <> 'DELETE' AND EXISTS (
        SELECT FROM kelvora.subscriptions s WHERE s.owner = NEW.owner AND s.zone_name = NEW.zone_name) THEN
        PERFORM pg_notify(kelvora.channel_of(NEW.owner), NEW.zone_name);
    END IF;
    RETURN NULL;
END
$fn$;

-- Replacing and deleting, on the rows of the role that logged in only
-- (session_user: inside these functions current_user is their owner).
CREATE OR REPLACE FUNCTION kelvora.put_zone(zone_name text) RETURNS void
    LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
    INSERT INTO kelvora.zones (owner, zone_name) VALUES (session_user, $1) ON CONFLICT DO NOTHING
$fn$;

CREATE OR REPLACE FUNCTION kelvora.delete_zone(zone_name text) RETURNS boolean
    LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
    WITH gone AS (DELETE FROM kelvora.zones z WHERE z.owner = session_user AND z.zone_name = $1 RETURNING 1)
    SELECT EXISTS (SELECT FROM gone)
$fn$;

-- Replaces the whole record, or inserts it.
CREATE OR REPLACE FUNCTION kelvora.put_record(zone_name text, record_name text, record_type text, fields jsonb)
    RETURNS void LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
    INSERT INTO kelvora.records (owner, zone_name, record_name, record_type, fields)
    VALUES (session_user, $1, $2, $3, $4)
    ON CONFLICT (owner, zone_name, record_name) DO UPDATE
    SET record_type = EXCLUDED.record_type, fields = EXCLUDED.fields
$fn$;

CREATE OR REPLACE FUNCTION kelvora.delete_record(zone_name text, record_name text) RETURNS boolean
    LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
    WITH gone AS (
        DELETE FROM kelvora.records r
         WHERE r.owner = session_user AND r.zone_name = $1 AND r.record_name = $2 RETURNING 1)
    SELECT EXISTS (SELECT FROM gone)
$fn$;

CREATE OR REPLACE FUNCTION kelvora.put_subscription(subscription_id text, zone_name text) RETURNS void
    LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
    INSERT INTO kelvora.subscriptions (owner, subscription_id, zone_name) VALUES (session_user, $1, $2)
    ON CONFLICT (owner, subscription_id) DO UPDATE SET zone_name = EXCLUDED.zone_name
$fn$;

CREATE OR REPLACE FUNCTION kelvora.delete_subscription(subscription_id text) RETURNS boolean
    LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $fn$
    WITH gone AS (
        DELETE FROM kelvora.subscriptions s WHERE s.owner = session_user AND s.subscription_id = $1 RETURNING 1)
    SELECT EXISTS (SELECT FROM gone)
$fn$;

-- A record's field, without the rest: none when the record's fields take more
-- than max_bytes, which is then true in too_large, so a huge record never
-- leaves the server. No row when there is no such record.
CREATE OR REPLACE FUNCTION kelvora.record_field(zone_name text, record_name text, field text, max_bytes integer)
    RETURNS TABLE (value text, too_large boolean)
    LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $fn$
    SELECT CASE WHEN pg_column_size(r.fields) > $4 THEN NULL ELSE (r.fields -> $3)::text END,
           pg_column_size(r.fields) > $4
      FROM kelvora.records r WHERE r.zone_name = $1 AND r.record_name = $2
$fn$;

REVOKE ALL ON FUNCTION kelvora.keep_server_columns(), kelvora.enforce_quota(), kelvora.channel_of(text),
    kelvora.notify_subscribers() FROM PUBLIC;
REVOKE ALL ON FUNCTION kelvora.notification_channel(), kelvora.put_zone(text), kelvora.delete_zone(text),
    kelvora.put_record(text, text, text, jsonb), kelvora.delete_record(text, text),
    kelvora.put_subscription(text, text), kelvora.delete_subscription(text),
    kelvora.record_field(text, text, text, integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION kelvora.notification_channel(), kelvora.put_zone(text), kelvora.delete_zone(text),
    kelvora.put_record(text, text, text, jsonb), kelvora.delete_record(text, text),
    kelvora.put_subscription(text, text), kelvora.delete_subscription(text),
    kelvora.record_field(text, text, text, integer) TO kelvora_users;

DROP TRIGGER IF EXISTS keep_server_columns ON kelvora.records;
CREATE TRIGGER keep_server_columns BEFORE INSERT OR UPDATE ON kelvora.records
    FOR EACH ROW EXECUTE FUNCTION kelvora.keep_server_columns();
DROP TRIGGER IF EXISTS notify_subscribers ON kelvora.records;
CREATE TRIGGER notify_subscribers AFTER INSERT OR UPDATE OR DELETE ON kelvora.records
    FOR EACH ROW EXECUTE FUNCTION kelvora.notify_subscribers();
-- Every account sees and writes its own rows only; FORCE binds the tables' owner
-- too, except through the functions above, which pick the caller's rows
-- themselves. Every byte of every row counts towards the quota.
DO $tables$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['zones', 'records', 'subscriptions'] LOOP
        EXECUTE format('ALTER TABLE kelvora.%I ENABLE ROW LEVEL SECURITY', t);
        EXECUTE format('ALTER TABLE kelvora.%I FORCE ROW LEVEL SECURITY', t);
        EXECUTE format('DROP POLICY IF EXISTS own_rows ON kelvora.%I', t);
        EXECUTE format('CREATE POLICY own_rows ON kelvora.%I USING (owner = current_user) '
                       'WITH CHECK (owner = current_user)', t);
        EXECUTE format('DROP POLICY IF EXISTS through_functions ON kelvora.%I', t);
        EXECUTE format('CREATE POLICY through_functions ON kelvora.%I TO %I USING (true) WITH CHECK (true)',
                       t, current_user);
        EXECUTE format('DROP TRIGGER IF EXISTS enforce_quota ON kelvora.%I', t);
        EXECUTE format('CREATE TRIGGER enforce_quota AFTER INSERT OR UPDATE ON kelvora.%I '
                       'FOR EACH ROW EXECUTE FUNCTION kelvora.enforce_quota()', t);
    END LOOP;
END
$tables$;

COMMIT;
)sql";

}  // namespace

// The view is of a literal and stays valid for the whole run. Send the script whole, outside
// another transaction: its COMMIT would end that one, and splitting at semicolons would cut
// function bodies. CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a new column
// or check needs its own ALTER TABLE to reach servers already set up. With a quota of 1000 bytes,
// rows totalling 1000 pass and 1010 raise disk_full, SQLSTATE 53100, which CloudErrorCode turns
// into quotaExceeded; an account without a quota row has no limit.
std::string_view cloudSchemaSql() { return schema; }

}  // namespace kelvora
