-- The server's clock, for a device that has not pulled yet: the times of its edits are moved
-- onto the server's before its first push, so a clock that runs behind does not lose its
-- edits to "stale" refusals, nor one that runs ahead win over later edits.
create function public.sync_server_time() returns jsonb
  language sql stable security invoker set search_path = ''
as $$
  select jsonb_build_object('server_now',
                            to_char(clock_timestamp() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'))
$$;

revoke execute on function public.sync_server_time() from public;
grant execute on function public.sync_server_time() to authenticated;
