/*
 * Holds the server's setup script as one constant string and hands it out; running it is left to
 * the caller. The script is a single transaction, so a failure halfway leaves the database as it
 * was. Tables come first, then row policies and grants, then the functions, and last the triggers
 * that call them. When a record is written, the quota check and the server-set columns act before
 * the row is stored, and subscribers are notified after it. The owner column, filled from
 * current_user, ties these parts together.
 */
#include "link/cloud_schema.h"

namespace kelvora {

namespace {

// Every name is fixed here; nothing is built from outside input. The functions
// run with the writer's rights (row-level security still applies inside them)
// and a fixed search path, and name every object with its schema.
constexpr std::string_view schema = R"sql(-- kelvora cloud link: run once as an administrator who may create roles.
-- Running it again is safe: it keeps every row and renews the definitions.
BEGIN;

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

-- Filled by the administrator: the most bytes an account's record fields may take.
CREATE TABLE IF NOT EXISTS kelvora.quotas (
    owner text PRIMARY KEY,
    max_bytes bigint NOT NULL CHECK (max_bytes >= 0)
);

-- Every account sees and writes its own rows only; FORCE binds the tables' owner too.
ALTER TABLE kelvora.zones ENABLE ROW LEVEL SECURITY;
ALTER TABLE kelvora.zones FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_rows ON kelvora.zones;
CREATE POLICY own_rows ON kelvora.zones USING (owner = current_user) WITH CHECK (owner = current_user);

ALTER TABLE kelvora.records ENABLE ROW LEVEL SECURITY;
ALTER TABLE kelvora.records FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_rows ON kelvora.records;
CREATE POLICY own_rows ON kelvora.records USING (owner = current_user) WITH CHECK (owner = current_user);

ALTER TABLE kelvora.subscriptions ENABLE ROW LEVEL SECURITY;
ALTER TABLE kelvora.subscriptions FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_rows ON kelvora.subscriptions;
CREATE POLICY own_rows ON kelvora.subscriptions USING (owner = current_user) WITH CHECK (owner = current_user);

-- An account reads its own quota; only the administrator (the owner) writes them.
ALTER TABLE kelvora.quotas ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_quota ON kelvora.quotas;
CREATE POLICY own_quota ON kelvora.quotas FOR SELECT USING (owner = current_user);

REVOKE ALL ON kelvora.zones, kelvora.records, kelvora.subscriptions, kelvora.quotas FROM PUBLIC;
GRANT SELECT, INSERT, UPDATE, DELETE ON kelvora.zones, kelvora.records, kelvora.subscriptions TO kelvora_users;
GRANT SELECT ON kelvora.quotas TO kelvora_users;

CREATE OR REPLACE FUNCTION kelvora.keep_server_columns() RETURNS trigger
    LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $fn$
BEGIN
    NEW.change_tag := gen_random_uuid()::text;
    NEW.modified_at := now();
    RETURN NEW;
END
$fn$;

-- Refuses a write that would take the account past its quota, as "disk full".
CREATE OR REPLACE FUNCTION kelvora.enforce_quota() RETURNS trigger
    LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $fn$
DECLARE
    allowed bigint;
    replaced_zone text;
    replaced_record text;
    used bigint;
BEGIN
    SELECT q.max_bytes INTO allowed FROM kelvora.quotas q WHERE q.owner = NEW.owner;
    IF NOT FOUND THEN
        RETURN NEW;
    END IF;
    -- One write per account at a time, so two cannot both slip under the quota.
    PERFORM pg_advisory_xact_lock(hashtext('kelvora.quotas'), hashtext(NEW.owner));
    -- The record this write replaces does not count: an insert that meets an
    -- existing record either fails or becomes an update of it.
    IF TG_OP = 'UPDATE' THEN
        replaced_zone := OLD.zone_name;
        replaced_record := OLD.record_name;
    ELSE
        replaced_zone := NEW.zone_name;
        replaced_record := NEW.record_name;
    END IF;
    SELECT coalesce(sum(pg_column_size(r.fields)), 0) INTO used
      FROM kelvora.records r
     WHERE r.owner = NEW.owner AND NOT (r.zone_name = replaced_zone AND r.record_name = replaced_record);
    IF used + pg_column_size(NEW.fields) > allowed THEN
        RAISE EXCEPTION 'the account''s records would take more than its quota of % bytes', allowed
            USING ERRCODE = 'disk_full';
    END IF;
    RETURN NEW;
END
$fn$;

-- The channel an account's changes are announced on. LISTEN cuts a longer
-- name to the identifier length at a character boundary; so does this.
CREATE OR REPLACE FUNCTION kelvora.notification_channel(account text) RETURNS text
    LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $fn$
DECLARE
    channel text := 'kelvora:' || account;
    longest integer := current_setting('max_identifier_length')::integer;
BEGIN
    WHILE octet_length(channel) > longest LOOP
        channel := left(channel, -1);
    END LOOP;
    RETURN channel;
END
$fn$;

-- After a change to a record in a subscribed zone: the zone's name, on its owner's channel.
CREATE OR REPLACE FUNCTION kelvora.notify_subscribers() RETURNS trigger
    LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $fn$
BEGIN
    IF TG_OP <> 'INSERT' AND EXISTS (
        SELECT FROM kelvora.subscriptions s WHERE s.owner = OLD.owner AND s.zone_name = OLD.zone_name) THEN
        PERFORM pg_notify(kelvora.notification_channel(OLD.owner), OLD.zone_name);
    END IF;
    IF TG_OP <> 'DELETE' AND EXISTS (
        SELECT FROM kelvora.subscriptions s WHERE s.owner = NEW.owner AND s.zone_name = NEW.zone_name) THEN
        PERFORM pg_notify(kelvora.notification_channel(NEW.owner), NEW.zone_name);
    END IF;
    RETURN NULL;
END
$fn$;

DROP TRIGGER IF EXISTS keep_server_columns ON kelvora.records;
CREATE TRIGGER keep_server_columns BEFORE INSERT OR UPDATE ON kelvora.records
    FOR EACH ROW EXECUTE FUNCTION kelvora.keep_server_columns();
DROP TRIGGER IF EXISTS enforce_quota ON kelvora.records;
CREATE TRIGGER enforce_quota BEFORE INSERT OR UPDATE ON kelvora.records
    FOR EACH ROW EXECUTE FUNCTION kelvora.enforce_quota();
DROP TRIGGER IF EXISTS notify_subscribers ON kelvora.records;
CREATE TRIGGER notify_subscribers AFTER INSERT OR UPDATE OR DELETE ON kelvora.records
    FOR EACH ROW EXECUTE FUNCTION kelvora.notify_subscribers();

COMMIT;
)sql";

}  // namespace

// The view points at static storage, so it stays valid for the whole run. Statements added to the
// script must bear repeating, as those in it do through IF NOT EXISTS, OR REPLACE or a drop before
// the create; a column added to an existing CREATE TABLE IF NOT EXISTS would not reach tables
// already made. The quota counts the account's other records plus the new fields: with 1000
// allowed, 700 in other records and 250 replacing 200, the sum is 950 and passes. Exactly 1000
// passes too, and an account without a quota row has no limit.
std::string_view cloudSchemaSql() { return schema; }

}  // namespace kelvora
